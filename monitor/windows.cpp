/*
 * Builds the fixed layout record of each tiled window and pop-up, and draws titles and body lines
 * through the screen model. The braced records follow the field order of Window: title, title row
 * and column, active and inactive attributes, body row and column, body row count, width, body
 * attribute. Only the memory and unassemble records get scroll key handlers; the others keep null
 * handlers. draw_title picks its attribute from the active flag, and save_under captures what a
 * pop-up will cover so it can be restored.
 */
#include "monitor/windows.h"

#include "monitor/scrolling.h"

namespace talvor::monitor {

Window memory_window_record() {
    // Title on row 0 and five body rows, 1 to 5, so the unassemble title can follow on row 6.
    Window w{"Display memory", 0, 0, 15, 7, 1, 0, 5, 80, 0x87};
    w.up = memory_up;
    w.down = memory_down;
    w.page_up = memory_page_up;
    w.page_down = memory_page_down;
    w.home = memory_home;
    w.end = memory_end;
    return w;
}

Window unassemble_window_record() {
    // Body rows 7 to 37; the register title follows on row 38.
    Window w{"Unassemble memory", 6, 0, 15, 7, 7, 0, 31, 80, 0x3B};
    w.up = unassemble_up;
    w.down = unassemble_down;
    w.page_up = unassemble_page_up;
    w.page_down = unassemble_page_down;
    w.home = unassemble_home;
    w.end = unassemble_end;
    return w;
}

Window register_window_record() {
    // Body rows 39 to 48, the last one still inside the 50-row screen.
    return {"Registers", 38, 0, 15, 7, 39, 0, 10, 80, 0x87};
}

Window help_window_record() {
    return {"Help (any key continues) ...", 5, 10, 15, 7, 6, 10, 40, 60, 0x7F};
}

Window error_box_record() {
    // The error and message boxes occupy the same rectangle and differ in title and body
    // attribute.
    return {"Error (any key continues, F1 = help)", 41, 5, 0x7F, 7, 42, 5, 3, 70, 0x4C};
}

Window message_box_record() {
    return {"Message (any key continues, F1 = help)", 41, 5, 0x7F, 7, 42, 5, 3, 70, 0x5D};
}

Window symbol_window_record() {
    return {"Symbol table (arrow keys scroll, other keys continue) ...",
            4,
            8,
            15,
            7,
            5,
            8,
            40,
            64,
            0x5D};
}

void draw_title(console::Screen& screen, const Window& window, bool active) {
    screen.write_padded(window.title_row, window.title_column, window.title, window.width,
                        active ? window.active_attribute : window.inactive_attribute);
}

void draw_body_line(console::Screen& screen, const Window& window, int line,
                    const std::string& text, uint8_t attribute) {
    // write_padded cuts longer text at the width and fills shorter text with blanks.
    screen.write_padded(window.body_row + line, window.body_column, text, window.width, attribute);
}

console::SavedRegion save_under(const console::Screen& screen, const Window& window) {
    // Counting body_rows + 1 rows from the title assumes the body starts on the row right below
    // it, which holds for every record here.
    return screen.save(window.title_row, window.title_column, window.body_rows + 1, window.width);
}

}  // namespace talvor::monitor
