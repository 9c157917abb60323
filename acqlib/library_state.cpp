/*
 * Keeps the library's shared state in function-local statics, created on first call and returned
 * by reference so callers can change them.
 */
#include "acqlib/library_state.h"

#include "zelkan.h"

extern "C" {
int32_t ZELKAN_Rev = 231;
}

namespace talvor::zelkan {

int32_t& timing_ticks() {
    static int32_t ticks = kDefaultTimingTicks;
    return ticks;
}

ParameterBlock& host_parameter_block() {
    static ParameterBlock block{};
    return block;
}

bool& parameters_loaded() {
    static bool loaded = false;
    return loaded;
}

}  // namespace talvor::zelkan
