/*
 * ComputeLayout splits the usable height into equal bands, one per shown trace, centres them, and
 * gives every active channel a baseline and clip limits. ComputeTraceYs then maps one row's
 * visible samples to y through SampleY.
 */
#include "scope/display/trace_layout.h"

#include <algorithm>

namespace talvor::scope {

TraceLayout ComputeLayout(const LayoutInput& in) {
    TraceLayout l;
    l.height = in.height;
    l.width = in.width;
    // Example: height 410 with no scroll reserve leaves 400. Over 4 traces the spacing is 100, top
    // is 0 and half is 50, so the first baseline is 55.
    const int available = in.height - in.scroll_reserve - 10;
    const int ntraces = std::max(1, in.ntraces);
    l.spacing = std::max(0, available / ntraces);
    l.x0 = in.title_width + 20;
    l.x1 = in.width - 10;
    l.plot_width = std::max(1, l.x1 - l.x0);
    const int top = (available - l.spacing * ntraces) / 2;
    const int half = l.spacing / 2;
    const int n = std::max(in.nchannels, 0);
    l.baseline.resize(n);
    l.clip_low.resize(n);
    l.clip_high.resize(n);
    // Baselines continue one spacing apart past the shown traces, so channels scrolled out of view
    // still have positions.
    for (int i = 0; i < n; ++i) {
        l.baseline[i] = i == 0 ? top + half + 5 : l.baseline[i - 1] + l.spacing;
    }
    // Clip limits belong to screen positions (trace k of the shown ones).
    for (int i = 0; i < n; ++i) {
        if (in.clipping) {
            l.clip_low[i] = l.baseline[i] - half;
            l.clip_high[i] = l.baseline[i] + half;
        } else {
            // Without clipping, a trace may use the whole plot height.
            l.clip_low[i] = 0;
            l.clip_high[i] = std::max(0, in.height - 1);
        }
    }
    return l;
}

int LastFirstSample(int trace_length, int plot_width) {
    return std::max(0, trace_length - plot_width - 1);
}

void ComputeTraceYs(const int32_t* row, int trace_length, int start, int count, int32_t dc,
                    int shift, int baseline, int low, int high, std::vector<int>& ys) {
    ys.resize(std::max(0, count));
    int position = start;
    for (int l = 0; l < count; ++l) {
        ys[l] = SampleY(row[position], dc, shift, baseline, low, high);
        // The position wraps from the row's end back to 0, so `start` must lie within the row.
        if (++position >= trace_length) position = 0;
    }
}

}  // namespace talvor::scope
