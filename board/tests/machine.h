#pragma once
// A processor with a program in memory, run in the test's own thread.
#include <cstdint>
#include <vector>

#include "board/dsp_processor.h"

namespace talvor::board::testing {

struct Machine {
    DspProcessor dsp;

    // Places `words` at `address`.
    void Load(const std::vector<uint32_t>& words, uint32_t address = 0) {
        for (size_t i = 0; i < words.size(); ++i)
            dsp.write32(address + 4 * static_cast<uint32_t>(i), words[i]);
    }
    // Loads the program at 0 and runs it from reset until the word after
    // its last one is due (or the budget runs out).
    StopReason Run(const std::vector<uint32_t>& words, uint64_t budget = 100000) {
        Load(words);
        dsp.core().Reset();
        RunRequest request;
        request.max_instructions = budget;
        request.stop_address = 4 * static_cast<uint32_t>(words.size());
        request.stop_on_illegal = true;
        return dsp.core().Run(request);
    }
    uint32_t& reg(uint32_t code) { return dsp.core().state().reg[code]; }
    DspState& state() { return dsp.core().state(); }
};

}  // namespace talvor::board::testing
