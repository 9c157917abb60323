#pragma once
// talvor-sim's command line.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/dsp_core.h"

namespace talvor::board::sim {

struct MemoryRange {
    std::string where;  // a symbol of the program or a hexadecimal address
    uint32_t length;    // bytes
    bool floats;        // print as DSP floats rather than bytes
};

struct SimOptions {
    std::string file;
    std::string start = "0";  // a symbol or a hexadecimal address
    std::string until;        // empty: no stop address
    uint64_t count = 100'000'000;
    bool stop_on_pir = false;
    bool trace = false;
    bool verbose = false;               // says which engine runs, and why not the one asked for
    DspEngine engine = kDefaultEngine;  // --engine, else $TALVOR_ENGINE
    std::vector<MemoryRange> dumps;
    bool help = false;
};

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string* error);

// An address given as a symbol of the program (preferred when the name is
// one) or as hexadecimal up to FFFFFF; false when it is neither.
bool ResolveAddress(const std::string& text, const std::map<std::string, uint32_t>& symbols,
                    uint32_t* address);
const char* SimUsage();

}  // namespace talvor::board::sim
