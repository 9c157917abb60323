#pragma once
// talvor-sim's printed results: the stop, the registers and memory ranges.
#include <cstdio>

#include "board/dsp_processor.h"
#include "board/sim/sim_options.h"

namespace talvor::board::sim {

void PrintRegisters(std::FILE* out, const DspProcessor& dsp);
void PrintMemory(std::FILE* out, const DspProcessor& dsp, uint32_t address,
                 const MemoryRange& range);

}  // namespace talvor::board::sim
