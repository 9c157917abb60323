/*
 * Picks round tick spacings and axis labels. NiceStep rounds the span per tick up to 1, 2 or 5
 * times a power of ten, NiceTicks lays whole multiples of that step across the range, and
 * FormatSeconds picks the unit from the step.
 */
#include "scope/display/axis_ticks.h"

#include <cmath>
#include <cstdio>

namespace talvor::scope {

// Example: span 0.512 over 8 ticks gives raw 0.064 and power 0.01; 1, 2 and 5 times 0.01 fall
// short, so the step is 0.1. A zero, negative or NaN span gives 0.
double NiceStep(double span, int max_ticks) {
    if (!(span > 0) || max_ticks < 1) return 0;
    const double raw = span / max_ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        // The small tolerance keeps a raw step that is already round, such as 0.1, from being
        // pushed up to the next multiple by rounding error.
        if (m * power >= raw * (1 - 1e-9)) return m * power;
    }
    return 10 * power;
}

std::vector<double> NiceTicks(double lo, double hi, int max_ticks) {
    std::vector<double> ticks;
    const double step = NiceStep(hi - lo, max_ticks);
    if (step <= 0) return ticks;
    // Starting at the ceiling of lo/step makes every tick a whole multiple of the step, and the
    // tolerance keeps an end that lies on a multiple.
    for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; k += 1) {
        const double v = k * step;
        // Snaps near-zero residue, or a negative zero, to exactly 0 so the label prints as 0.
        ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    return ticks;
}

namespace {

std::string Number(double value, double step) {
    // As many decimals as the step needs, no more.
    int decimals = 0;
    // A step of 0.05 gives two decimals (0.05, then 0.5, then 5 stops the loop); at most 6
    // decimals are used.
    for (double s = std::fabs(step); decimals < 6 && s > 0 && s < 0.999999; s *= 10) ++decimals;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

std::string FormatSeconds(double seconds, double step) {
    // The unit follows the step, or the value when the step is not positive: step 0.00002 is below
    // 1e-4, so 0.00004 s prints as "40 us".
    const double magnitude = std::fabs(step > 0 ? step : seconds);
    if (magnitude >= 0.1) return Number(seconds, step) + " s";
    if (magnitude >= 1e-4) return Number(seconds * 1e3, step * 1e3) + " ms";
    return Number(seconds * 1e6, step * 1e6) + " us";
}

std::string FormatHertz(double hertz) {
    char text[64];
    if (std::fabs(hertz) >= 1000.0)
        std::snprintf(text, sizeof text, "%.3g kHz", hertz / 1000.0);
    else
        std::snprintf(text, sizeof text, "%.4g Hz", hertz);
    return text;
}

}  // namespace talvor::scope
