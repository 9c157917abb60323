#pragma once
// Runs a program to its end with the given arguments, standard input and
// extra environment, and collects its output and exit status.
#include <map>
#include <string>
#include <vector>

namespace talvor::testing {

struct ProgramResult {
    int status = -1;  // exit status; -1 when killed by a signal or the time limit
    std::string out;
    std::string err;
};

struct ProgramRun {
    std::string input;                       // standard input
    std::map<std::string, std::string> env;  // set for the program only
    std::string directory;                   // working directory; empty: ours
    double time_limit = 60;                  // seconds, then the program is killed
};

ProgramResult run_program(const std::vector<std::string>& argv, const ProgramRun& run = {});

}  // namespace talvor::testing
