/*
 * Turns two cursor sample positions into times, their difference and its inverse, and reads each
 * given history row at both cursors through the row's wraparound.
 */
#include "scope/display/cursor_readout.h"

#include <algorithm>
#include <cmath>

namespace talvor::scope {

CursorReadout ReadCursors(int a, int b, double rate, std::span<const int32_t* const> rows,
                          int trace_length, int oldest) {
    CursorReadout r;
    if (rate > 0) {
        r.time_a = a / rate;
        r.time_b = b / rate;
        r.dt = r.time_b - r.time_a;
        if (r.dt != 0) r.inverse_dt = 1.0 / r.dt;
    }
    if (trace_length <= 0) return r;
    const auto index = [&](int sample) {
        // Positions outside 0 to trace_length - 1 are clamped to the ends before the offset by
        // `oldest` wraps them.
        return (oldest + std::clamp(sample, 0, trace_length - 1)) % trace_length;
    };
    for (const int32_t* row : rows) r.values.push_back({row[index(a)], row[index(b)]});
    return r;
}

}  // namespace talvor::scope
