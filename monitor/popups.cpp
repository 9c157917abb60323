/*
 * Draws modal pop-ups over the main screen. These are three-line error and message boxes, each
 * taking its look from its own window record, and a help window. Each one saves the cells under
 * its window, draws its text, blocks until a key other than its excluded key arrives, then
 * restores the saved cells, so the windows beneath need no redraw. The dismissing key is consumed
 * and never reaches the command line.
 */
#include "monitor/popups.h"

#include "monitor/monitor_state.h"
#include "platform/console/keys.h"

namespace talvor::monitor {
namespace {

// Excluded keys are read and thrown away. With kNoExcludedKey, the first key ends the wait unless
// it folds to -1.
int wait_for_key_except(Monitor& m, int excluded_key) {
    for (;;) {
        int key = console::read_folded_key(m.console);
        if (key != excluded_key) return key;
    }
}

// Rows 0 and 2 are blank. The message goes on row 1, indented four columns and followed by " ...".
void box(Monitor& m, const Window& window, const std::string& message, int excluded_key) {
    auto saved = save_under(m.screen, window);
    draw_title(m.screen, window, true);
    draw_body_line(m.screen, window, 0, "", window.body_attribute);
    draw_body_line(m.screen, window, 1, "    " + message + " ...", window.body_attribute);
    draw_body_line(m.screen, window, 2, "", window.body_attribute);
    wait_for_key_except(m, excluded_key);
    m.screen.restore(saved);
}

std::string heading(const char* text) {
    // The text gets two leading spaces and two marker characters on each side.
    return std::string("  \x10\x10 ") + text + " \x11\x11";
}

}  // namespace

// The error and message boxes differ only in the window record they draw into.
void error_box(Monitor& m, const std::string& message, int excluded_key) {
    box(m, error_box_record(), message, excluded_key);
}

void message_box(Monitor& m, const std::string& message, int excluded_key) {
    box(m, message_box_record(), message, excluded_key);
}

void help_window(Monitor& m) {
    const std::string lines[] = {
        "",
        heading("Commands"),
        "",
        "   d[type] [addr]        display memory",
        "   e[type] [addr]        enter memory value",
        "",
        "   c [addr] [nbytes]     clear memory",
        "",
        "   u [addr]              unassemble memory",
        "",
        "   l filename            load a dso, dss, or out file",
        "",
        "   ?             <F1>    help",
        "   symbols       <F2>    display symbol table",
        "   eni                   enable eni interrupt flag",
        "",
        "   q             <F3>    quit",
        "",
        "   ESC                   clear command buffer",
        "",
        "   g [addr]              go with optional breakpoint",
        "   s             <F5>    single step",
        "   h             <F6>    halt and reset pc to 0",
        "",
        "",
        "    where type = (b)yte, (w)ord, (l)ong, dsp(f), (i)eee",
        "      addresses may be symbolic if dss file is loaded",
        "",
        "",
        heading("Arrow Keys"),
        "",
        "          tab, up, down, home, end, pgup, pgdn",
        "      ctrl left, ctrl right, ctrl pgup, ctrl pgdn",
        "",
        "",
    };
    // All 35 lines are written on consecutive rows from the window's body row, each padded to 59
    // columns.
    Window window = help_window_record();
    auto saved = save_under(m.screen, window);
    draw_title(m.screen, window, true);
    int row = 0;
    for (const auto& line : lines) {
        m.screen.write_padded(window.body_row + row++, window.body_column, line, 59,
                              window.body_attribute);
    }
    // F1 opened this window, so a held F1 does not close it at once.
    wait_for_key_except(m, console::keys::kF1);
    m.screen.restore(saved);
}

}  // namespace talvor::monitor
