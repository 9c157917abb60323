#pragma once
// The command line on the bottom row: prompt, typed text and cursor.
#include <string>

namespace talvor::monitor {

struct Monitor;

inline constexpr int kCommandRow = 49;
inline constexpr int kTextColumn = 2;

bool is_printable_key(int key);
// Empties the buffer and redraws the prompt, the blank text and the cursor.
void clear_command_line(Monitor& m);
// Appends (up to the 50-character limit) or removes a character.
void type_into_command(Monitor& m, int key);

// Reads a line of at most `limit` characters typed from `column` on the
// command row; ends on Enter or any other key that does not edit.
std::string read_input_line(Monitor& m, int column, int limit);

}  // namespace talvor::monitor
