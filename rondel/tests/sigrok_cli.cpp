/*
 * Runs sigrok-cli on a session file through a shell pipe and turns its CSV output into a
 * SigrokTable of channel names, sample rate and one column of numbers per field. HaveSigrokCli
 * only probes the PATH through the shell. ReadWithSigrokCli reads the whole output first, then
 * walks it line by line: header lines fill channels and samplerate until the first plain line
 * sizes the columns, and every later line is a row.
 */
#include "rondel/tests/sigrok_cli.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace talvor::rondel::testing {
namespace {

// Empty pieces are kept and at least one piece is always returned: "a,,b" gives {"a", "", "b"}, ""
// gives {""}, and a trailing comma adds an empty last piece.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (true) {
        const size_t next = text.find(separator, at);
        // When no separator is left, next is npos, so next - at wraps to a huge count and substr
        // takes the rest of the text.
        parts.push_back(text.substr(at, next - at));
        if (next == std::string::npos) break;
        at = next + separator.size();
    }
    return parts;
}

}  // namespace

bool HaveSigrokCli() {
    return std::system("command -v sigrok-cli >/dev/null 2>&1") == 0;
}

std::optional<SigrokTable> ReadWithSigrokCli(const std::string& path, std::string* error) {
    // stderr is merged into the pipe so that sigrok-cli's own messages end up in out and can be
    // reported.
    const std::string command = "sigrok-cli -i '" + path + "' -O csv 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *error = "cannot run sigrok-cli";
        return std::nullopt;
    }
    std::string out;
    char chunk[65536];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    const int status = pclose(pipe);
    // A signal or non-zero exit fails the read, reporting at most 2000 characters of output.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "sigrok-cli failed: " + out.substr(0, 2000);
        return std::nullopt;
    }
    // Comment lines, then (sigrok-cli 0.7 prints them with more than one
    // channel) "NAME: value unit" lines, then a line of units, one per
    // column, and the rows.
    SigrokTable table;
    std::istringstream lines(out);
    std::string line;
    bool in_table = false;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (!in_table) {
            if (line.rfind("; Channels (", 0) == 0) {
                // The names follow "): ", e.g. "; Channels (2/2): A, B" gives {"A", "B"}.
                table.channels = Split(line.substr(line.find("): ") + 3), ", ");
            } else if (line.rfind("; Samplerate: ", 0) == 0) {
                // 14 is the length of "; Samplerate: ".
                table.samplerate = line.substr(14);
            } else if (line[0] != ';' && line.find(':') == std::string::npos) {
                in_table = true;
                table.columns.assign(Split(line, ",").size(), {});
            }
            continue;
        }
        const auto fields = Split(line, ",");
        // Every row must have exactly as many fields as the units line.
        if (fields.size() != table.columns.size()) {
            *error = "a row of " + std::to_string(fields.size()) + " fields: " + line;
            return std::nullopt;
        }
        for (size_t c = 0; c < fields.size(); ++c) {
            // strtod without an end pointer gives 0 for a field it cannot parse.
            table.columns[c].push_back(std::strtod(fields[c].c_str(), nullptr));
        }
    }
    // An exit status of zero still fails when no units line was seen.
    if (!in_table) {
        *error = "no table in sigrok-cli's output: " + out.substr(0, 2000);
        return std::nullopt;
    }
    return table;
}

}  // namespace talvor::rondel::testing
