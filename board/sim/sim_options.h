#pragma once
// talvor-sim's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/dsp_core.h"

namespace talvor::board::sim {

struct MemoryRange {
    uint32_t address;
    uint32_t length;
    bool floats;  // print as DSP floats rather than bytes
};

struct SimOptions {
    std::string file;
    uint32_t start = 0;
    uint32_t until = kNoStopAddress;
    uint64_t count = 100'000'000;
    bool stop_on_pir = false;
    bool trace = false;
    std::vector<MemoryRange> dumps;
    bool help = false;
};

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string* error);
const char* SimUsage();

}  // namespace talvor::board::sim
