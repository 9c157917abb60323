#pragma once
// The window records: where each window sits, its colours, and the scrolling
// key handlers of the memory and unassemble windows.
#include <cstdint>
#include <string>

#include "platform/console/screen.h"

namespace talvor::monitor {

struct Monitor;
using KeyHandler = void (*)(Monitor&);

struct Window {
    std::string title;
    int title_row = 0, title_column = 0;
    uint8_t active_attribute = 15, inactive_attribute = 7;
    int body_row = 0, body_column = 0;
    int body_rows = 0;
    int width = 80;
    uint8_t body_attribute = 0x87;
    KeyHandler up = nullptr, down = nullptr, page_up = nullptr, page_down = nullptr, home = nullptr,
               end = nullptr;
};

Window memory_window_record();
Window unassemble_window_record();
Window register_window_record();
Window help_window_record();
Window error_box_record();
Window message_box_record();
Window symbol_window_record();

void draw_title(console::Screen& screen, const Window& window, bool active);
void draw_body_line(console::Screen& screen, const Window& window, int line,
                    const std::string& text, uint8_t attribute);
// The rectangle a pop-up covers: its title line and its body rows.
console::SavedRegion save_under(const console::Screen& screen, const Window& window);

}  // namespace talvor::monitor
