/*
 * Turns the arguments into an optional cpu number and at most two file names, opens the board, and
 * loads each file, counting what each one held; set_up_screen later takes over the screen and
 * draws the windows. Every fatal error in start_up prints its message and the usage text and
 * returns false. A board that will not open only warns and waits for a key, so the files are still
 * loaded and the monitor still starts.
 */
#include "monitor/startup.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "monitor/board_link.h"
#include "monitor/command_line.h"
#include "monitor/commands.h"
#include "monitor/monitor_state.h"
#include "monitor/views.h"
#include "talvor.h"

namespace talvor::monitor {
namespace {

// Always false, so a caller ends start-up with return fatal(...).
bool fatal(Monitor& m, const std::string& message) {
    m.console.print("ERROR: " + message + "\n");
    m.console.print(usage_text());
    return false;
}

// "/n": a '/', a decimal number and nothing after it.
bool read_option(const std::string& argument, long* cpu) {
    const char* p = argument.c_str() + 1;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // Without this digit check "/" alone would pass: strtol reads nothing, returns 0 and leaves
    // end on the terminating zero.
    const char* digits = (*p == '-' || *p == '+') ? p + 1 : p;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    char* end = nullptr;
    *cpu = std::strtol(p, &end, 10);
    // Text after the number, as in "/2x", makes the option illegal; "/ 2" and "/+2" both give 2.
    return *end == '\0';
}

}  // namespace

std::string usage_text() {
    return "\n"
           " varnel [/n] [file.dso [file.dss]] [file.out]\n"
           "\n"
           "      /n             cpu n, where n = 0,1,2,3  (PELMOR only)\n"
           "\n"
           "      file.dso       KV .dso object file to download\n"
           "      file.dss       KV .dss symbol table file to use\n"
           "      file.out       WE .out fully located coff file to download\n"
           "\n"
           "      where [] denotes an optional item\n";
}

bool start_up(Monitor& m, const std::vector<std::string>& arguments) {
    long cpu = -1;
    bool cpu_given = false;
    std::vector<std::string> files;
    for (const auto& argument : arguments) {
        // Options are written "/n"; an absolute file name that exists is a file.
        std::error_code ignored;
        // The error-code form keeps is_regular_file from throwing on a bad path.
        if (!argument.empty() && argument[0] == '/' &&
            !std::filesystem::is_regular_file(argument, ignored)) {
            if (!read_option(argument, &cpu)) return fatal(m, "Illegal command line option ...");
            if (cpu < 0 || cpu > 3) return fatal(m, "Illegal PELMOR cpu number ...");
            // More than one option is allowed; the last one sets the cpu.
            cpu_given = true;
        } else {
            // A third file is fatal before the board is opened or anything is loaded.
            if (files.size() == 2) return fatal(m, "Too many input files ...");
            files.push_back(argument);
        }
    }
    if (cpu_given) m.cpu = static_cast<int>(cpu);
    if (!open_board(m)) {
        // The reason goes below the warning, so that the user knows what
        // to start or fix before going on.
        m.console.print("WARNING: Unable to intialize TALVOR board, any key continues ... \n" +
                        open_failure_text() + "\n");
        m.console.plain_key();
    }
    // Files are counted by what load_file found in them, not by their place, so a program and its
    // symbols work in either order.
    int programs = 0, symbol_tables = 0;
    for (const auto& file : files) {
        switch (load_file(m, file)) {
            case Loaded::program:
                ++programs;
                break;
            case Loaded::symbols:
                ++symbol_tables;
                break;
            case Loaded::nothing:
                return fatal(m, "Illegal input file ...");
        }
    }
    if (programs > 1) return fatal(m, "Too many object files on command line ...");
    if (symbol_tables > 1) return fatal(m, "Too many symbol table files on command line ...");
    return true;
}

void set_up_screen(Monitor& m) {
    m.screen.title = "KV VARNEL";
    m.screen.fill(console::Cell{' ', 7});
    m.screen.cursor_visible = false;
    m.console.begin_screen();
    clear_command_line(m);
    m.memory_active = false;  // the unassemble window starts active
    redraw_all(m);
}

}  // namespace talvor::monitor
