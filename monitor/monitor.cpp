/*
 * Runs the monitor from start-up to quit: start_up, then set_up_screen, then one folded key at a
 * time until the quit flag is set, and finally the screen is blanked and the console given back.
 * Each key whose action may reach the board first has the board link reopened if it was lost. The
 * key is then dispatched to a command, a single step, halt, a pop-up, a scroll handler of the
 * active window or a resize. Any other key is typed into the command buffer.
 */
#include "monitor/monitor.h"

#include "monitor/board_link.h"
#include "monitor/command_line.h"
#include "monitor/commands.h"
#include "monitor/execution.h"
#include "monitor/monitor_state.h"
#include "monitor/popups.h"
#include "monitor/scrolling.h"
#include "monitor/startup.h"
#include "monitor/views.h"
#include "platform/console/keys.h"

namespace talvor::monitor {
namespace {

// Both titles are redrawn with opposite flags, so exactly one of memory and unassemble looks
// active.
void toggle_active_window(Monitor& m) {
    m.memory_active = !m.memory_active;
    draw_title(m.screen, m.memory, m.memory_active);
    draw_title(m.screen, m.unassemble, !m.memory_active);
}

// handler is a pointer to a Window member; a window whose handler for that key is empty ignores
// the key.
void scroll(Monitor& m, KeyHandler Window::*handler) {
    Window& active = m.memory_active ? m.memory : m.unassemble;
    if (KeyHandler h = active.*handler) h(m);
}

// Keys whose action reads or changes the board.
bool touches_board(const Monitor& m, int key) {
    using namespace console::keys;
    switch (key) {
        case kEnter:
            // A blank command line does not count, so pressing Enter on it never triggers a
            // reopen.
            return m.command.find_first_not_of(' ') != std::string::npos;
        case kF5:
        case kF6:
        case kUp:
        case kDown:
        case kPageUp:
        case kPageDown:
        case kHome:
        case kEnd:
        case kLeft:
        case kRight:
        case kCtrlLeft:
        case kCtrlRight:
            return true;
        default:
            return false;
    }
}

void handle_key(Monitor& m, int key) {
    using namespace console::keys;
    // The reopen happens before dispatch, so the handler already works through the reopened link.
    if (touches_board(m, key)) reopen_board_if_lost(m);
    switch (key) {
        case kEnter:
            execute_command(m, m.command);
            // The command line is cleared after every command, whether it succeeded or not.
            clear_command_line(m);
            return;
        case kEscape:
            return clear_command_line(m);
        case kTab:
            return toggle_active_window(m);
        case kF1:
            return help_window(m);
        case kF2:
            return symbol_window(m);
        case kF3:
            // No confirmation is asked; the loop in run_monitor ends after this key.
            m.quit = true;
            return;
        case kF5:
            return single_step(m);
        case kF6:
            return halt(m);
        case kUp:
            return scroll(m, &Window::up);
        case kDown:
            return scroll(m, &Window::down);
        case kPageUp:
            return scroll(m, &Window::page_up);
        case kPageDown:
            return scroll(m, &Window::page_down);
        case kHome:
            return scroll(m, &Window::home);
        case kEnd:
            return scroll(m, &Window::end);
        case kLeft:
            return shrink_memory_window(m);
        case kRight:
            return grow_memory_window(m);
        case kCtrlLeft:
            // Ctrl-Left and Ctrl-Right jump straight to the extremes of 1 and 35 memory rows.
            return set_memory_rows(m, 1);
        case kCtrlRight:
            return set_memory_rows(m, 35);
        default:
            type_into_command(m, key);
    }
}

// The screen is filled with blanks in attribute 7, and the cursor is put home and made visible
// before end_screen.
void restore_console(Monitor& m) {
    m.screen.fill(console::Cell{' ', 7});
    m.screen.cursor_row = m.screen.cursor_column = 0;
    m.screen.cursor_visible = true;
    m.console.end_screen();
}

}  // namespace

// Returns 1 if start_up fails, before the screen is set up; otherwise returns 0 after quit.
int run_monitor(console::Console& console, const std::vector<std::string>& arguments) {
    Monitor m(console);
    if (!start_up(m, arguments)) return 1;
    set_up_screen(m);
    while (!m.quit) handle_key(m, console::read_folded_key(console));
    restore_console(m);
    return 0;
}

}  // namespace talvor::monitor
