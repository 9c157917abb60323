#include "rondel/derived.h"

#include <cmath>

#include "zelkan.h"

namespace talvor::rondel {

Derived ComputeDerived(const Settings& s) {
    Derived d;
    d.channels = static_cast<int32_t>(s.channels.size());
    ZELKAN_SpsToNCount(d.channels, static_cast<float>(s.sampling_rate), &d.ncount);
    float true_rate = 0;
    ZELKAN_NCountToSps(d.channels, d.ncount, &true_rate);
    d.true_sampling_rate = true_rate;
    const int64_t buffer = int64_t{d.channels} * s.ch_buf_pts * 2;
    d.acq_buf_size = static_cast<int32_t>(buffer);
    d.output_file_size = uint64_t{s.blocks} * static_cast<uint64_t>(buffer);
    const double points_to_save =
        static_cast<double>(s.trigger_files_to_save) * s.blocks * s.ch_buf_pts;
    d.trigger_time_to_save =
        d.true_sampling_rate > 0 ? static_cast<int64_t>(points_to_save / d.true_sampling_rate) : 0;
    d.oversampling = d.ncount + 1;
    d.buffer_time = d.true_sampling_rate > 0 ? s.ch_buf_pts / d.true_sampling_rate : 0;
    d.filter_scale = 1.0 - s.filter_coeff;
    d.filter_decay = std::pow(s.filter_coeff, d.ncount + 1.0);
    return d;
}

const char* CheckSizes(const Settings& s) {
    const int64_t buffer = static_cast<int64_t>(s.channels.size()) * s.ch_buf_pts * 2;
    if (buffer > kMaxBufferBytes) return "ChBufPts too large: two buffers must fit in DSP memory";
    // The header counts the samples of a data file in 32 bits.
    if (int64_t{s.ch_buf_pts} * s.blocks > INT32_MAX) return "OutputBlocks x ChBufPts too large";
    // A count at the top of its range means the rate is below anything the
    // board's timebase can divide down to.
    int32_t ncount = 0;
    ZELKAN_SpsToNCount(static_cast<int32_t>(s.channels.size()), static_cast<float>(s.sampling_rate),
                       &ncount);
    if (ncount >= INT32_MAX - 1) return "SamplingRate too low for the board";
    return nullptr;
}

int64_t PollIntervalMs(const Derived& d) {
    return static_cast<int64_t>(d.buffer_time * 100.0);
}

}  // namespace talvor::rondel
