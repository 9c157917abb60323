#pragma once
// rondel-export run as a program in the current directory, as a user runs it.

#include <string>
#include <vector>

namespace talvor::rondel::testing {

struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and standard error
};

// Runs the rondel-export that RONDEL_EXPORT_PATH names with `args`;
// `stderr_too` mixes standard error into the output.
ProgramRun Export(const std::vector<std::string>& args, bool stderr_too = true);

// The names in the current directory, sorted.
std::vector<std::string> Listing();

}  // namespace talvor::rondel::testing
