#pragma once
// The scrolling keys of the memory and unassemble windows and the keys that
// move the boundary between them.
namespace talvor::monitor {

struct Monitor;

void memory_up(Monitor& m);
void memory_down(Monitor& m);
void memory_page_up(Monitor& m);
void memory_page_down(Monitor& m);
void memory_home(Monitor& m);
void memory_end(Monitor& m);

void unassemble_up(Monitor& m);
void unassemble_down(Monitor& m);
void unassemble_page_up(Monitor& m);
void unassemble_page_down(Monitor& m);
void unassemble_home(Monitor& m);
void unassemble_end(Monitor& m);

// Gives the memory window this many body rows and the unassemble window the rest.
void set_memory_rows(Monitor& m, int rows);
void shrink_memory_window(Monitor& m);  // Left
void grow_memory_window(Monitor& m);    // Right

}  // namespace talvor::monitor
