#pragma once
// rondel-export's work, apart from main(): a recorded data file, described
// by its header, as CSV or WAV.

#include <ostream>
#include <string>
#include <vector>

namespace talvor::rondel {

// Runs the program on its arguments (without the program name); `out` is
// standard output, `err` standard error. Returns the exit status: 0 done,
// 1 an export that failed (nothing written), 2 a bad command line.
int RunExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool out_is_terminal);

}  // namespace talvor::rondel
