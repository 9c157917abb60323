#include "monitor/commands.h"

#include <cstring>

#include "monitor/arguments.h"
#include "monitor/monitor_state.h"
#include "monitor/popups.h"
#include "talvor.h"

namespace talvor::monitor {
namespace {

// Commands without arguments act only when nothing follows their name.
template <void (*Action)(Monitor&)>
void without_arguments(Monitor& m, const char* arguments) {
    if (!ArgumentReader(arguments).at_end()) {
        error_box(m, "Illegal command");
        return;
    }
    Action(m);
}

void show_symbols(Monitor& m) {
    symbol_window(m);
}
void enable_eni(Monitor&) {
    TALVOR_SetEni(1);
}
void show_help(Monitor& m) {
    help_window(m);
}
void quit(Monitor& m) {
    m.quit = true;
}

struct Command {
    const char* name;
    void (*action)(Monitor&, const char*);
};

// Tested in this order; the first name that starts the line wins, so
// "eni" comes before "e", "symbols" before "s", "halt" and "quit" before
// "h" and "q".
constexpr Command kCommands[] = {
    {"symbols", without_arguments<show_symbols>},
    {"eni", without_arguments<enable_eni>},
    {"d", command_display},
    {"e", command_enter},
    {"c", command_clear},
    {"u", command_unassemble},
    {"l", command_load},
    {"g", command_go},
    {"s", command_step},
    {"halt", command_halt},
    {"h", command_halt},
    {"?", without_arguments<show_help>},
    {"quit", without_arguments<quit>},
    {"q", without_arguments<quit>},
};

}  // namespace

void execute_command(Monitor& m, const std::string& line) {
    const char* text = line.c_str();
    while (*text == ' ') ++text;
    if (*text == '\0') return;
    for (const auto& command : kCommands) {
        size_t length = std::strlen(command.name);
        if (std::strncmp(text, command.name, length) == 0) {
            command.action(m, text + length);
            return;
        }
    }
    error_box(m, "Unknown or illegal command");
}

}  // namespace talvor::monitor
