#include "monitor/execution.h"

#include <array>
#include <chrono>
#include <thread>

#include "monitor/arguments.h"
#include "monitor/commands.h"
#include "monitor/interrupt_guard.h"
#include "monitor/monitor_state.h"
#include "monitor/popups.h"
#include "monitor/stub_image.h"
#include "monitor/views.h"
#include "platform/console/keys.h"
#include "talvor.h"

namespace talvor::monitor {
namespace {

constexpr uint32_t kBreakpointWords[3] = {0x00000000, 0xBFE0F88C, 0x00000000};
constexpr int kBusyPeriod = 2048;
constexpr auto kPollPause = std::chrono::microseconds(100);

uint32_t split_24(uint32_t value) {
    return ((value & 0xFF0000) << 5) | (value & 0xFFFF);
}

void plant(uint32_t address, std::array<uint8_t, 12>& saved) {
    TALVOR_Get(address, saved.data(), 12);
    TALVOR_Put(kBreakpointWords, address, 12);
    const uint32_t zero = 0;
    TALVOR_Put(&zero, kStopFlag, 4);
}

enum class WaitEnd { stopped, key, signal };

// Polls the stop flag until the stub raises it, a key is pressed or the
// program is told to end; the DSP is halted unless it stopped.
// A short pause between polls keeps the monitor from taking a CPU, and the
// board from the DSP, for the whole run; a stop is still seen within a
// fraction of a millisecond.
WaitEnd wait_for_stop(Monitor& m, const InterruptGuard& guard) {
    for (;;) {
        m.busy.advance(m.screen, kBusyPeriod);
        uint32_t flag = 0;
        if (TALVOR_Get(kStopFlag, &flag, 4) && flag != 0) {
            TALVOR_Get(kSaveArea, m.save_area.data(), static_cast<int>(kSaveWords * 4));
            return WaitEnd::stopped;
        }
        if (guard.caught() != 0) {
            TALVOR_Halt();
            return WaitEnd::signal;
        }
        if (m.console.key_pending()) {
            console::read_folded_key(m.console);
            TALVOR_Halt();
            return WaitEnd::key;
        }
        std::this_thread::sleep_for(kPollPause);
    }
}

}  // namespace

void resume_words(uint32_t saved_r1, uint32_t stop_address, uint32_t words[2]) {
    words[0] = 0xC0010000 | split_24(saved_r1);
    words[1] = 0xA0000000 | split_24(stop_address);
}

void run_to_breakpoint(Monitor& m, uint32_t address) {
    const int excluded_key = console::keys::kF5;
    if (m.run_state == RunState::running) {
        error_box(m, "Already executing, halt first", excluded_key);
    } else {
        m.stop_address = address;
        // From here until the planted code is back, an interrupt must not
        // end the program with the DSP running over a broken program.
        InterruptGuard guard;
        std::array<uint8_t, 12> saved_code{};
        if (m.run_state == RunState::reset) {
            TALVOR_KvHexLoad(stub_image());
            plant(address, saved_code);
            TALVOR_Go();
        } else {
            plant(address, saved_code);
            TALVOR_PutLong(kReleaseWord, kWaitWord);
        }
        const WaitEnd end = wait_for_stop(m, guard);
        m.busy.advance(m.screen, 0);
        TALVOR_Put(saved_code.data(), address, 12);
        uint32_t words[2];
        resume_words(m.save_area[0], address, words);
        TALVOR_Put(words, kResumeWords, 8);
        if (end == WaitEnd::signal) {
            // The console acts on the signal now (a terminal is given back
            // and the program ends); one that does not goes on as after a key.
            guard.release();
            m.console.key_pending();
        }
        if (end == WaitEnd::stopped) {
            m.run_state = RunState::stopped;
        } else {
            TALVOR_Halt();
            m.stop_address = 0;
            m.run_state = RunState::reset;
            error_box(m, "Execution interrupted with kbhit, TALVOR halted", excluded_key);
        }
    }
    follow_stop_address(m);
    redraw_all(m);
}

void single_step(Monitor& m) {
    run_to_breakpoint(m, m.stop_address + 4);
}

void go(Monitor& m) {
    switch (m.run_state) {
        case RunState::running:
            error_box(m, "Already executing, halt first");
            break;
        case RunState::reset:
            TALVOR_Go();
            m.run_state = RunState::running;
            message_box(m, "Executing from reset until halted");
            break;
        case RunState::stopped:
            TALVOR_PutLong(kReleaseWord, kWaitWord);
            m.run_state = RunState::running;
            message_box(m, "Continuing execution until halted", console::keys::kF5);
            break;
    }
    redraw_all(m);
}

void halt(Monitor& m) {
    TALVOR_Halt();
    m.stop_address = 0;
    m.run_state = RunState::reset;
    message_box(m, "TALVOR halted", console::keys::kF6);
    follow_stop_address(m);
    redraw_all(m);
}

void follow_stop_address(Monitor& m) {
    uint32_t half = static_cast<uint32_t>(m.unassemble.body_rows / 2) * 4;
    if (m.stop_address < m.unassemble_address) {
        m.unassemble_address = m.stop_address;
    } else if (m.stop_address >= m.unassemble_address + half) {
        m.unassemble_address = m.stop_address - half;
    }
}

void command_go(Monitor& m, const char* arguments) {
    ArgumentReader reader(arguments);
    uint32_t address = 0;
    bool with_breakpoint = reader.address(m.symbols, &address);
    if (!reader.at_end()) return error_box(m, "Illegal command");
    if (with_breakpoint) {
        run_to_breakpoint(m, address & ~3u);
    } else {
        go(m);
    }
}

void command_step(Monitor& m, const char* arguments) {
    if (!ArgumentReader(arguments).at_end()) return error_box(m, "Illegal command");
    single_step(m);
}

void command_halt(Monitor& m, const char* arguments) {
    if (!ArgumentReader(arguments).at_end()) return error_box(m, "Illegal command");
    halt(m);
}

}  // namespace talvor::monitor
