/*
 * Turns zoom steps into a samples-per-pixel factor, and turns that factor into a visible sample
 * count and a first visible sample. ZoomedSamplesPerPixel caps its result with FitSamplesPerPixel.
 * AnchoredFirstSample uses VisibleSampleCount to keep an anchored sample under its column.
 */
#include "scope/display/zoom.h"

#include <algorithm>
#include <cmath>

#include "scope/display/trace_layout.h"

namespace talvor::scope {

double FitSamplesPerPixel(int trace_length, int plot_width) {
    // Example: 100 samples on 500 columns gives 0.2. Flooring both inputs at 1 keeps an empty
    // trace or a zero width from dividing by zero.
    return std::max(kMinSamplesPerPixel,
                    static_cast<double>(std::max(trace_length, 1)) / std::max(plot_width, 1));
}

double ZoomedSamplesPerPixel(double samples_per_pixel, int steps, int trace_length,
                             int plot_width) {
    double spp = samples_per_pixel * std::pow(kZoomStep, -steps);
    if (std::fabs(spp - 1.0) < 1e-6) spp = 1.0;
    // The cap is never below 1. With a fit of 0.2, the cap is 1, so a short trace can still be
    // shown at one sample a pixel.
    const double largest = std::max(1.0, FitSamplesPerPixel(trace_length, plot_width));
    return std::clamp(spp, kMinSamplesPerPixel, largest);
}

int VisibleSampleCount(int plot_width, double samples_per_pixel) {
    if (samples_per_pixel == 1.0) return plot_width;
    // The guard keeps a fit from counting one sample too many on rounding.
    return std::max(1, static_cast<int>(std::ceil(plot_width * samples_per_pixel - 1e-9)));
}

int AnchoredFirstSample(double anchor, int anchor_x, double samples_per_pixel, int trace_length,
                        int plot_width) {
    // Example: anchor 300 under column 100 at 2 samples a pixel starts the view at sample 100.
    const double first = anchor - anchor_x * samples_per_pixel;
    const int last =
        LastFirstSample(trace_length, VisibleSampleCount(plot_width, samples_per_pixel));
    return std::clamp(static_cast<int>(std::lround(first)), 0, last);
}

}  // namespace talvor::scope
