#pragma once
// Drawing the three tiled windows from the board's memory and the monitor state.
#include <cstdint>
#include <string>

namespace talvor::monitor {

struct Monitor;

void draw_memory_window(Monitor& m);
void draw_unassemble_window(Monitor& m);
void draw_register_window(Monitor& m);
// Memory, unassemble and register windows, in that order.
void redraw_all(Monitor& m);

// One line of each window, for the address given.
std::string memory_line(const Monitor& m, uint32_t address);
std::string unassemble_line(const Monitor& m, uint32_t address);

}  // namespace talvor::monitor
