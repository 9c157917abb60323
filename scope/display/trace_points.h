#pragma once
// The points of one trace at any zoom. Zoomed in, each visible sample is a
// point; zoomed out, each pixel column gets the smallest and largest of
// its samples (a min/max bar), so the cost follows the plot's width.

#include <cstdint>
#include <vector>

namespace talvor::scope {

struct TracePoint {
    int x;
    int y;
};

struct TraceScale {
    int32_t dc = 0;
    int shift = 0;
    int baseline = 0;
    int low = 0;  // clip limits
    int high = 0;
};

// `row` is one history row of `trace_length` samples; the oldest visible
// sample lies at `start` and `count` samples are visible; x runs from `x0`.
void ComputeTracePoints(const int32_t* row, int trace_length, int start, int count,
                        double samples_per_pixel, int x0, const TraceScale& scale,
                        std::vector<TracePoint>& points);

}  // namespace talvor::scope
