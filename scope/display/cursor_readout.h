#pragma once
// What two vertical cursors read: their times, the difference, its
// inverse, and every trace's value at each.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace talvor::scope {

struct CursorValues {
    int32_t at_a = 0;
    int32_t at_b = 0;
};

struct CursorReadout {
    double time_a = 0;  // seconds from the oldest sample of the history
    double time_b = 0;
    double dt = 0;                     // time_b - time_a
    std::optional<double> inverse_dt;  // Hz; none when the cursors coincide
    std::vector<CursorValues> values;  // one per row asked for
};

// The cursors stand at history samples `a` and `b` (0 is the oldest);
// `rows` are history rows of `trace_length` samples whose oldest sample
// lies at `oldest`.
CursorReadout ReadCursors(int a, int b, double rate, std::span<const int32_t* const> rows,
                          int trace_length, int oldest);

}  // namespace talvor::scope
