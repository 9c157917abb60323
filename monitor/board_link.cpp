#include "monitor/board_link.h"

#include <cstdio>

#include "monitor/monitor_state.h"
#include "monitor/views.h"
#include "talvor.h"

namespace talvor::monitor {

bool open_board(const Monitor& m) {
    if (m.cpu >= 0) TALVOR_SelectCpu(m.cpu);
    return TALVOR_Init() != 0;
}

std::string open_failure_text() {
    // Open, the device is this program's: asking the library why it does
    // not open would find it held (by us).
    if (TALVOR_Open()) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the service answers, but no board answered at BaseIo 0x%X, BaseSel 0x%X",
                      static_cast<unsigned>(TALVOR_GetBaseIo()),
                      static_cast<unsigned>(TALVOR_GetBaseSel()));
        return text;
    }
    char text[512] = "";
    TALVOR_OpenFailureText(text, sizeof text);
    return text;
}

void reopen_board_if_lost(Monitor& m) {
    // A register request that fails reads -1: no channel, or a service
    // that has gone.
    if (TALVOR_Pcr() != -1) return;
    TALVOR_Close();
    if (!open_board(m)) return;
    m.run_state = RunState::reset;
    m.stop_address = 0;
    redraw_all(m);
}

}  // namespace talvor::monitor
