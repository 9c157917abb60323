#pragma once
// The rondel program: settings, report, header, then the acquisition run
// until "q", Ctrl+C at the start prompt, or a fatal error.

#include <string>
#include <vector>

#include "rondel/board.h"

namespace talvor::rondel {

// `args` are the command-line arguments after the program name. Returns the
// exit status: 0 when the user quit, 1 on any error.
int RunRondel(const std::vector<std::string>& args, Environment& env);

}  // namespace talvor::rondel
