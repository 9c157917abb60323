#pragma once
// sigrok-cli as the reader of session files: `sigrok-cli -i FILE -O csv`,
// its table taken apart.

#include <optional>
#include <string>
#include <vector>

namespace talvor::rondel::testing {

struct SigrokTable {
    std::vector<std::string> channels;         // from "; Channels (n/n): A, B"
    std::string samplerate;                    // from "; Samplerate: 100 Hz"
    std::vector<std::vector<double>> columns;  // one per channel
};

// Whether sigrok-cli is on the PATH.
bool HaveSigrokCli();

// The table sigrok-cli makes of `path`; nothing, with its output in
// *error, when it fails or prints no table.
std::optional<SigrokTable> ReadWithSigrokCli(const std::string& path, std::string* error);

}  // namespace talvor::rondel::testing
