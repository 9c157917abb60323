/*
 * Draws and edits text on the command row. edit applies Backspace or a printable key to a string
 * within a limit, and draw_edit paints the text, a cursor cell and one blank. That blank erases
 * the old cursor after a deletion. The lasting command lives in Monitor::command, while
 * read_input_line edits a local string until a key that edit rejects.
 */
#include "monitor/command_line.h"

#include "monitor/monitor_state.h"
#include "platform/console/keys.h"

namespace talvor::monitor {
namespace {

constexpr uint8_t kTextAttribute = 7;
constexpr uint8_t kCursor = 0xFE;

void draw_edit(Monitor& m, int column, const std::string& text) {
    int end = column + static_cast<int>(text.size());
    m.screen.write(kCommandRow, column, text, kTextAttribute);
    m.screen.put(kCommandRow, end, console::Cell{kCursor, kTextAttribute});
    m.screen.put(kCommandRow, end + 1, console::Cell{' ', kTextAttribute});
}

// Applies one editing key; false when the key does not edit.
bool edit(std::string& text, int key, size_t limit) {
    if (key == console::keys::kBackspace) {
        if (!text.empty()) text.pop_back();
        return true;
    }
    if (is_printable_key(key)) {
        // At the limit a printable key is swallowed but still counts as an edit, so it does not
        // end input.
        if (text.size() < limit) text.push_back(static_cast<char>(key));
        return true;
    }
    return false;
}

}  // namespace

bool is_printable_key(int key) {
    return key >= 0x20 && key < 0x7F;
}

void clear_command_line(Monitor& m) {
    m.command.clear();
    m.screen.write(kCommandRow, 0, "\xB1 ", 15);
    // Blanks 51 cells from kTextColumn, then puts the cursor at the start of the empty text.
    m.screen.write_padded(kCommandRow, kTextColumn, "", 51, kTextAttribute);
    m.screen.put(kCommandRow, kTextColumn, console::Cell{kCursor, kTextAttribute});
}

void type_into_command(Monitor& m, int key) {
    if (edit(m.command, key, kCommandLimit)) draw_edit(m, kTextColumn, m.command);
}

std::string read_input_line(Monitor& m, int column, int limit) {
    std::string text;
    // A limit of zero or less allows no characters; only a key that does not edit ends the read.
    size_t bound = limit > 0 ? static_cast<size_t>(limit) : 0;
    draw_edit(m, column, text);
    for (;;) {
        int key = console::read_folded_key(m.console);
        // The ending key, Enter for example, is consumed here and not returned to the caller.
        if (!edit(text, key, bound)) return text;
        draw_edit(m, column, text);
    }
}

}  // namespace talvor::monitor
