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

// A recording of channels 3 ("LEFT") and 9 ("RIGHT") at 250 Hz as rondel
// writes it, in the current directory: RONDEL.HDR and `files` data files of
// 4 rows; file f, row r, channel c holds f * 100 + r * 10 + c.
void WriteStereoRecording(int files);
// The data file name rondel gives file f of a recording.
std::string DataFileName(int f);
// `rows` rows of both channels, row r and channel c holding base + r * 10 + c.
std::string StereoData(int rows, int base);

// The names in the current directory, sorted.
std::vector<std::string> Listing();

}  // namespace talvor::rondel::testing
