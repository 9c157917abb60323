#pragma once
// Everything the monitor remembers between keys: the windows, the run
// state, the defaults of the commands and the command buffer.
#include <array>
#include <cstdint>
#include <string>

#include "monitor/busy_indicator.h"
#include "monitor/symbol_table.h"
#include "monitor/windows.h"
#include "platform/console/console.h"

namespace talvor::monitor {

// Display types: the same bits as the symbol type flags.
inline constexpr uint8_t kByte = 2, kWord = 4, kLong = 8, kDspFloat = 16, kIeee = 32;

enum class RunState { reset, running, stopped };

inline constexpr size_t kSaveWords = 34;
inline constexpr int kCommandLimit = 50;

struct Monitor {
    explicit Monitor(console::Console& c) : console(c), screen(c.screen()) {}

    console::Console& console;
    console::Screen& screen;

    Window memory = memory_window_record();
    Window unassemble = unassemble_window_record();
    Window registers = register_window_record();

    // The processor selected with /n, or -1 for the board's default.
    int cpu = -1;

    RunState run_state = RunState::reset;
    uint32_t stop_address = 0;
    std::array<uint32_t, kSaveWords> save_area{};

    uint8_t memory_type = kLong;
    uint32_t memory_address = 0;
    uint8_t entry_type = kLong;
    uint32_t entry_address = 0;
    uint32_t clear_address = 0;
    uint32_t clear_count = 0x80;
    uint32_t unassemble_address = 0;
    bool memory_active = false;

    std::string command;
    SymbolTable symbols;
    BusyIndicator busy;
    bool quit = false;
};

}  // namespace talvor::monitor
