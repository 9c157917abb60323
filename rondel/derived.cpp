/*
 * Turns a Settings into the values a run works from and checks them. ComputeDerived asks the
 * acquisition library for the timing count that matches the requested rate and for the rate that
 * count really gives, then derives buffer sizes and times from that real rate. CheckSizes rejects
 * settings whose sizes cannot work, pointing at the later of the settings lines involved.
 * CheckValues only warns, and it reads a Derived, so ComputeDerived must run first. PollIntervalMs
 * turns the buffer time into a polling period.
 */
#include "rondel/derived.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "rondel/text_format.h"
#include "zelkan.h"

namespace talvor::rondel {

Derived ComputeDerived(const Settings& s) {
    Derived d;
    d.channels = static_cast<int32_t>(s.channels.size());
    ZELKAN_SpsToNCount(d.channels, static_cast<float>(s.sampling_rate), &d.ncount);
    float true_rate = 0;
    ZELKAN_NCountToSps(d.channels, d.ncount, &true_rate);
    d.true_sampling_rate = true_rate;
    // Two bytes per sample per channel: 4 channels of 8192 points make 65536 bytes. It is computed
    // in 64 bits before being narrowed.
    const int64_t buffer = int64_t{d.channels} * s.ch_buf_pts * 2;
    d.acq_buf_size = static_cast<int32_t>(buffer);
    d.output_file_size = uint64_t{s.blocks} * static_cast<uint64_t>(buffer);
    const double points_to_save =
        static_cast<double>(s.trigger_files_to_save) * s.blocks * s.ch_buf_pts;
    // In whole seconds, truncated: 2 files of 10 blocks of 1000 points at 1000 Hz give 20 s. A
    // rate of 0 gives 0 instead of dividing by zero.
    d.trigger_time_to_save =
        d.true_sampling_rate > 0 ? static_cast<int64_t>(points_to_save / d.true_sampling_rate) : 0;
    d.oversampling = d.ncount + 1;
    d.buffer_time = d.true_sampling_rate > 0 ? s.ch_buf_pts / d.true_sampling_rate : 0;
    d.filter_scale = 1.0 - s.filter_coeff;
    // The decay is the coefficient raised to ncount + 1. With a coefficient of 0.9 and ncount 1,
    // that is 0.81.
    d.filter_decay = std::pow(s.filter_coeff, d.ncount + 1.0);
    return d;
}

std::optional<SettingsProblem> CheckSizes(const Settings& s) {
    const int64_t buffer = static_cast<int64_t>(s.channels.size()) * s.ch_buf_pts * 2;
    if (buffer > kMaxBufferBytes) {
        // The problem points at the later of the settings lines involved.
        return SettingsProblem{"ChBufPts too large: two buffers must fit in DSP memory",
                               std::max(s.lines.ch_buf_pts, s.lines.channels)};
    }
    // The header counts the samples of a data file in 32 bits.
    if (int64_t{s.ch_buf_pts} * s.blocks > INT32_MAX) {
        return SettingsProblem{"OutputBlocks x ChBufPts too large",
                               std::max(s.lines.blocks, s.lines.ch_buf_pts)};
    }
    // A count at the top of its range means the rate is below anything the
    // board's timebase can divide down to.
    int32_t ncount = 0;
    ZELKAN_SpsToNCount(static_cast<int32_t>(s.channels.size()), static_cast<float>(s.sampling_rate),
                       &ncount);
    // Checked against INT32_MAX - 1, so a count of INT32_MAX - 1 or INT32_MAX is rejected.
    if (ncount >= INT32_MAX - 1) {
        return SettingsProblem{"SamplingRate too low for the board",
                               std::max(s.lines.sampling_rate, s.lines.channels)};
    }
    return std::nullopt;
}

std::vector<SettingsWarning> CheckValues(const Settings& s, const Derived& d) {
    std::vector<SettingsWarning> warnings;
    float highest = 0;
    ZELKAN_NCountToSps(d.channels, 0, &highest);
    const int32_t rate_line = s.lines.sampling_rate;
    // Written as !(rate > 0), so a NaN rate also takes this branch.
    if (!(s.sampling_rate > 0)) {
        warnings.push_back(
            {Format("SamplingRate = %g is no rate: the highest rate for %d "
                    "channel%s, %f Hz, is used",
                    s.sampling_rate, d.channels, d.channels == 1 ? "" : "s", d.true_sampling_rate),
             rate_line});
    } else if (s.sampling_rate > highest) {
        warnings.push_back(
            {Format("SamplingRate = %g is above the highest rate for %d channel%s: "
                    "%f Hz is used",
                    s.sampling_rate, d.channels, d.channels == 1 ? "" : "s", d.true_sampling_rate),
             rate_line});
    }
    constexpr double kHour = 3600;
    if (d.buffer_time > kHour) {
        warnings.push_back(
            {Format("SamplingRate = %g: one buffer of %d points takes %.0f s "
                    "(%.1f hours) to fill",
                    s.sampling_rate, s.ch_buf_pts, d.buffer_time, d.buffer_time / kHour),
             rate_line});
    }
    if (s.lines.output_directory != 0) {
        std::error_code ec;
        const std::filesystem::path here = std::filesystem::current_path(ec);
        // An empty directory always warns. If the comparison fails, for example because the
        // directory does not exist, equivalent returns false with ec set, so that warns too.
        if (s.output_directory.empty() ||
            !std::filesystem::equivalent(s.output_directory, here, ec)) {
            warnings.push_back({Format("OutputDirectory \"%s\" is a scope setting: rondel "
                                       "writes its files to the current directory, %s",
                                       s.output_directory.c_str(), here.c_str()),
                                s.lines.output_directory});
        }
    }
    return warnings;
}

int64_t PollIntervalMs(const Derived& d) {
    // One tenth of the buffer time in milliseconds, truncated. A 2 s buffer polls every 200 ms,
    // and a buffer shorter than 10 ms gives 0.
    return static_cast<int64_t>(d.buffer_time * 100.0);
}

}  // namespace talvor::rondel
