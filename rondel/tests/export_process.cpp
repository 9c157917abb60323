/*
 * Helpers for tests that run rondel-export as a separate program and build a small stereo
 * recording in the current directory. Export quotes each argument for the shell and collects the
 * piped output and exit status. WriteStereoRecording writes the header, then data files named by
 * DataFileName and filled by StereoData.
 */
#include "rondel/tests/export_process.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "rondel/header_file.h"
#include "rondel/tests/fake_board.h"
#include "rondel/tests/temp_dir.h"

namespace talvor::rondel::testing {
namespace {

// Each embedded quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

}  // namespace

ProgramRun Export(const std::vector<std::string>& args, bool stderr_too) {
    std::string command = Quote(RONDEL_EXPORT_PATH);
    for (const std::string& arg : args) command.append(" ").append(Quote(arg));
    // Without 2>&1, standard error is discarded.
    command += stderr_too ? " 2>&1" : " 2>/dev/null";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    // If popen fails, status stays -1 and output stays empty.
    if (pipe == nullptr) return run;
    char chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, n);
    const int status = pclose(pipe);
    // A run killed by a signal reports -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string DataFileName(int f) {
    char name[16];
    // File 10 gives 0000000A.OUT.
    std::snprintf(name, sizeof name, "%08X.OUT", f);
    return name;
}

std::string StereoData(int rows, int base) {
    const auto bytes = MakeBuffer(2, rows, [base](int r, int c) -> int16_t {
        return static_cast<int16_t>(base + r * 10 + c);
    });
    return std::string(bytes.begin(), bytes.end());
}

void WriteStereoRecording(int files) {
    Settings s;
    s.channels = {{3, "LEFT", false}, {9, "RIGHT", false}};
    s.ch_buf_pts = 2;
    s.blocks = 2;
    Derived d;
    d.channels = 2;
    d.true_sampling_rate = 250.0;
    const HeaderImage header = BuildHeader(s, d);
    WriteText("RONDEL.HDR", std::string(header.begin(), header.end()));
    // File 1, row 2, channel 1 holds 100 + 20 + 1 = 121.
    for (int f = 0; f < files; ++f) WriteText(DataFileName(f), StereoData(4, f * 100));
}

std::vector<std::string> Listing() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    // Sorting lets listings compare equal regardless of directory order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace talvor::rondel::testing
