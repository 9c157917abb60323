#pragma once
// The monitor's hold on the board: opened at start-up, and opened again
// before a command when the service has gone away and come back (or was
// not there at start-up), so that a restart of the service does not need a
// restart of the monitor.
#include <string>

namespace talvor::monitor {

struct Monitor;

// Selects the processor asked for and initialises the board; false when the
// board cannot be used.
bool open_board(const Monitor& m);

// Why the board could not be opened: the board library's words for a
// device that does not open, or that the board behind it did not answer.
std::string open_failure_text();

// When the board no longer answers, opens it again; if that succeeds the
// board is a fresh one (halted, nothing planted), so the run state is reset
// and every window is drawn again. Cheap when the board answers: one
// register read.
void reopen_board_if_lost(Monitor& m);

}  // namespace talvor::monitor
