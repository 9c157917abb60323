#pragma once
// The acquisition library's process-wide state: the timing tick count and
// the parameter block last built by ZELKAN_Init and whether it is loaded.
#include <cstdint>

#include "acqlib/parameter_block.h"

namespace talvor::zelkan {

inline constexpr int32_t kDefaultTimingTicks = 72;
inline constexpr int32_t kMinTimingTicks = 72;
inline constexpr int32_t kMaxTimingTicks = 4097;

int32_t& timing_ticks();
ParameterBlock& host_parameter_block();
// True once ZELKAN_Init has downloaded the program with the host block.
bool& parameters_loaded();

}  // namespace talvor::zelkan
