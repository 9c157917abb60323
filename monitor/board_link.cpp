#include "monitor/board_link.h"

#include "monitor/monitor_state.h"
#include "monitor/views.h"
#include "talvor.h"

namespace talvor::monitor {

bool open_board(const Monitor& m) {
    if (m.cpu >= 0) TALVOR_SelectCpu(m.cpu);
    return TALVOR_Init() != 0;
}

std::string open_failure_text() {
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
