// varnel: the full-screen monitor for a DSP program on the TALVOR board.
#include <cstdio>
#include <cstring>

#include "monitor/monitor.h"
#include "monitor/startup.h"
#include "platform/console/terminal_console.h"
#include "talvor_version.h"

// The version, unknown-option and help checks all return before the TerminalConsole below is
// constructed, so none of them takes over the terminal.
int main(int argc, char** argv) {
    if (talvor_version_requested(argc, argv, "varnel")) return 0;
    if (talvor_unknown_long_option(argc, argv, "varnel")) return 1;
    // --help is handled here only when it is the sole argument; its output is the usage text
    // followed by a fixed key summary.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(talvor::monitor::usage_text().c_str(), stdout);
        std::fputs(
            "\n Keys: F1 help, F2 symbols, F3 quit, F5 single step, F6 halt,\n"
            "       Tab switches window, arrows scroll, Left/Right resize.\n"
            " The board is reached through talvord (device directory:\n"
            " $TALVOR_DEVICE_DIR). The terminal must be at least 80 x 50.\n",
            stdout);
        return 0;
    }
    talvor::console::TerminalConsole console;
    // Every argument after the program name is passed on, and run_monitor's result becomes the
    // exit code.
    return talvor::monitor::run_monitor(console, std::vector<std::string>(argv + 1, argv + argc));
}
