#pragma once
// Where the traces go in the plot area and which pixel each sample becomes.
// No window here: the widget paints what these functions compute.

#include <cstdint>
#include <vector>

namespace talvor::scope {

struct TraceLayout {
    int height = 0;  // plot height H
    int width = 0;   // client width W
    int spacing = 0;
    int x0 = 0;
    int x1 = 0;
    int plot_width = 1;         // P, one sample per pixel
    std::vector<int> baseline;  // one per active channel
    std::vector<int> clip_low;  // smallest y a trace may use
    std::vector<int> clip_high;
};

struct LayoutInput {
    int height = 0;          // client height less the status bar
    int width = 0;           // client width
    int scroll_reserve = 0;  // room kept for the horizontal scroll bar
    int ntraces = 1;         // DisplayNtraces
    int nchannels = 1;       // active channels
    int title_width = 0;     // widest active channel title in pixels
    bool clipping = false;
};

TraceLayout ComputeLayout(const LayoutInput& in);

// Limits the last usable first sample: the trace length L less the plot
// width P less 1, never below 0.
int LastFirstSample(int trace_length, int plot_width);

// y of one sample: the deviation from the DC offset, its magnitude shifted,
// above the baseline for positive values, clamped to the clip limits.
inline int SampleY(int32_t value, int32_t dc, int shift, int baseline, int low, int high) {
    const int64_t d = int64_t{value} - dc;
    const int64_t y = d >= 0 ? baseline - (d >> shift) : baseline + ((-d) >> shift);
    return static_cast<int>(y < low ? low : y > high ? high : y);
}

// The y of each visible sample of one history row. `start` is where the
// oldest visible sample lies; the row wraps from its end to its start.
void ComputeTraceYs(const int32_t* row, int trace_length, int start, int count, int32_t dc,
                    int shift, int baseline, int low, int high, std::vector<int>& ys);

// Where the oldest visible sample of a row lies: the block after the newest
// comes first.
inline int VisibleStart(int block_index, int ch_buf_pts, int first_sample, int trace_length) {
    return trace_length > 0
               ? static_cast<int>((int64_t{block_index} * ch_buf_pts + first_sample) % trace_length)
               : 0;
}

}  // namespace talvor::scope
