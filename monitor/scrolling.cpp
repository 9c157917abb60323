/*
 * Moves the start address of the memory or unassemble window by a line of 4 bytes, by a page of
 * body_rows times 4 bytes, or to either end, then redraws that window. The address is an unsigned
 * 32-bit value that wraps, so moving up from 0 lands at 0xFFFFFFFC. The two windows share 36 body
 * rows, and a resize moves the unassemble window to sit right below the memory window.
 */
#include "monitor/scrolling.h"

#include "monitor/monitor_state.h"
#include "monitor/views.h"

namespace talvor::monitor {
namespace {

uint32_t page(const Window& w) {
    return static_cast<uint32_t>(w.body_rows) * 4;
}

}  // namespace

void memory_up(Monitor& m) {
    m.memory_address -= 4, draw_memory_window(m);
}
void memory_down(Monitor& m) {
    m.memory_address += 4, draw_memory_window(m);
}
void memory_page_up(Monitor& m) {
    m.memory_address -= page(m.memory), draw_memory_window(m);
}
void memory_page_down(Monitor& m) {
    m.memory_address += page(m.memory), draw_memory_window(m);
}
void memory_home(Monitor& m) {
    m.memory_address = 0, draw_memory_window(m);
}
void memory_end(Monitor& m) {
    // The last page ends at the top of the address space. With 10 body rows the page is 40 bytes,
    // so the address becomes 0xFFFFFFD8.
    m.memory_address = 0u - page(m.memory), draw_memory_window(m);
}

void unassemble_up(Monitor& m) {
    m.unassemble_address -= 4, draw_unassemble_window(m);
}
void unassemble_down(Monitor& m) {
    m.unassemble_address += 4, draw_unassemble_window(m);
}
void unassemble_page_up(Monitor& m) {
    m.unassemble_address -= page(m.unassemble);
    draw_unassemble_window(m);
}
void unassemble_page_down(Monitor& m) {
    m.unassemble_address += page(m.unassemble);
    draw_unassemble_window(m);
}
void unassemble_home(Monitor& m) {
    m.unassemble_address = 0, draw_unassemble_window(m);
}
void unassemble_end(Monitor& m) {
    m.unassemble_address = 0u - page(m.unassemble);
    draw_unassemble_window(m);
}

// Memory rows plus unassemble rows always total 36. For example, 10 memory rows put the unassemble
// title on row 11 and its body from row 12, 26 rows long.
void set_memory_rows(Monitor& m, int rows) {
    m.memory.body_rows = rows;
    m.unassemble.title_row = 1 + rows;
    m.unassemble.body_row = 2 + rows;
    m.unassemble.body_rows = 36 - rows;
    draw_memory_window(m);
    draw_unassemble_window(m);
}

void shrink_memory_window(Monitor& m) {
    // Shrinking stops at one memory row.
    if (m.memory.body_rows >= 2) set_memory_rows(m, m.memory.body_rows - 1);
}

void grow_memory_window(Monitor& m) {
    // Growing stops once the unassemble window is down to one row, which is 35 memory rows.
    if (m.unassemble.body_rows >= 2) set_memory_rows(m, m.memory.body_rows + 1);
}

}  // namespace talvor::monitor
