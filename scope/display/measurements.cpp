/*
 * Measure finds the extremes, then sums and squares in one pass for the mean and RMS. It then
 * hands the middle level and the swing to Frequency, which times the rising crossings.
 */
#include "scope/display/measurements.h"

#include <algorithm>
#include <cmath>

namespace talvor::scope {
namespace {

// Peak-to-peak below this many counts is taken as no signal to time.
constexpr double kSmallestSwing = 4.0;

std::optional<double> Frequency(std::span<const int32_t> x, double middle, double swing,
                                double rate) {
    // A swing below 4 counts, or a rate that is not positive, gives no frequency.
    if (swing < kSmallestSwing || rate <= 0) return std::nullopt;
    const double below = middle - swing / 10.0;
    bool armed = false;
    int crossings = 0;
    double first = 0;
    double last = 0;
    for (size_t k = 0; k < x.size(); ++k) {
        const double v = x[k];
        if (v < below) {
            // Arming is cleared after each counted crossing, so the next crossing needs a fresh
            // dip below `below`.
            armed = true;
        } else if (armed && v >= middle && k > 0) {
            const double previous = x[k - 1];
            // Previous is below middle here, since an armed sample at or above middle would
            // already have counted. Example: previous 0 at index 9, v 20, middle 10 gives 9.5.
            const double at = static_cast<double>(k - 1) + (middle - previous) / (v - previous);
            if (crossings == 0) first = at;
            last = at;
            ++crossings;
            armed = false;
        }
    }
    if (crossings < 2 || last <= first) return std::nullopt;
    // Crossings minus one whole periods span last - first samples. Example: 5 crossings spanning
    // 400 samples at 2000 per second gives 4 * 2000 / 400 = 20 Hz.
    return (crossings - 1) * rate / (last - first);
}

}  // namespace

Measurement Measure(std::span<const int32_t> samples, double rate) {
    Measurement m;
    m.count = static_cast<int64_t>(samples.size());
    if (samples.empty()) return m;
    const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    m.min = *lo;
    m.max = *hi;
    m.peak_to_peak = m.max - m.min;
    double sum = 0;
    double squares = 0;
    for (int32_t v : samples) {
        sum += v;
        // Multiplying through a double keeps the square of a large int32 sample from overflowing.
        squares += double{1.0} * v * v;
    }
    m.mean = sum / m.count;
    m.rms = std::sqrt(squares / m.count);
    m.frequency = Frequency(samples, (m.min + m.max) / 2.0, m.peak_to_peak, rate);
    return m;
}

}  // namespace talvor::scope
