#pragma once
// Figures of one trace over the visible samples: extremes, mean, RMS,
// peak-to-peak and, when the signal repeats, its frequency.

#include <cstdint>
#include <optional>
#include <span>

namespace talvor::scope {

struct Measurement {
    int64_t count = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    double rms = 0;  // of the samples themselves, DC included
    double peak_to_peak = 0;
    std::optional<double> frequency;  // Hz; none when no period was found
};

// `rate` is the sampling rate in samples per second. The frequency comes
// from the rising crossings of the middle level (with a hysteresis of a
// tenth of the peak-to-peak, so noise on a slow edge is not a crossing),
// placed between samples by linear interpolation; at least two are needed.
Measurement Measure(std::span<const int32_t> samples, double rate);

}  // namespace talvor::scope
