/*
 * ComputeTracePoints takes one of two paths by samples per pixel. At one or fewer, each sample is
 * a point 1/spp pixels from the last. Above that, each column becomes a bar from the min to the
 * max of its samples, ordered to meet the previous point. Values map to y through SampleY with the
 * TraceScale.
 */
#include "scope/display/trace_points.h"

#include <algorithm>
#include <cmath>

#include "scope/display/trace_layout.h"

namespace talvor::scope {

void ComputeTracePoints(const int32_t* row, int trace_length, int start, int count,
                        double samples_per_pixel, int x0, const TraceScale& scale,
                        std::vector<TracePoint>& points) {
    points.clear();
    if (count <= 0 || trace_length <= 0) return;
    const auto y_of = [&](int32_t v) {
        return SampleY(v, scale.dc, scale.shift, scale.baseline, scale.low, scale.high);
    };
    // The modulo wraps start + l past the row's end.
    const auto at = [&](int l) { return row[(start + l) % trace_length]; };
    if (samples_per_pixel <= 1.0) {
        points.reserve(count);
        for (int l = 0; l < count; ++l) {
            points.push_back(
                {x0 + static_cast<int>(std::lround(l / samples_per_pixel)), y_of(at(l))});
        }
        return;
    }
    // One bar per column, drawn from the end nearer the previous column so
    // the polyline joins columns without crossing its own bars.
    int previous_y = y_of(at(0));
    for (int column = 0;; ++column) {
        // Column c covers samples floor(c * spp) up to floor((c + 1) * spp), at least one of them.
        // Example: at 2.5, column 1 covers samples 2, 3 and 4.
        const int from = static_cast<int>(std::floor(column * samples_per_pixel));
        if (from >= count) break;
        const int to = std::min(
            count,
            std::max(from + 1, static_cast<int>(std::floor((column + 1) * samples_per_pixel))));
        int32_t lo = at(from);
        int32_t hi = lo;
        for (int l = from + 1; l < to; ++l) {
            const int32_t v = at(l);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        const int y_lo = y_of(lo);  // larger y: lower on screen
        const int y_hi = y_of(hi);
        // Whichever end of the bar lies nearer the previous point comes first; a tie starts from
        // the top.
        const bool from_top = std::abs(previous_y - y_hi) <= std::abs(previous_y - y_lo);
        const int x = x0 + column;
        points.push_back({x, from_top ? y_hi : y_lo});
        // A column whose samples map to one y gives a single point.
        if (y_lo != y_hi) points.push_back({x, from_top ? y_lo : y_hi});
        // The next column is compared with the end this bar finished on.
        previous_y = points.back().y;
    }
}

}  // namespace talvor::scope
