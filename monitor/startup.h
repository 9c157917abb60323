#pragma once
// Start-up: the command line, the board, the files given, and the screen.
#include <string>
#include <vector>

namespace talvor::monitor {

struct Monitor;

// The usage text, as printed after a fatal start-up error and by --help.
std::string usage_text();

// Reads the arguments, prepares the board and loads the files; on a fatal
// error prints it with the usage text and returns false.
bool start_up(Monitor& m, const std::vector<std::string>& arguments);

// Takes over the screen and draws the windows.
void set_up_screen(Monitor& m);

}  // namespace talvor::monitor
