#pragma once
// Horizontal zoom: how many history samples one pixel column shows, which
// samples are visible and where a sample or a column lies. One sample per
// pixel is the plain view; any other factor, larger or smaller, is a zoom.

#include <cstdint>

namespace talvor::scope {

inline constexpr double kMinSamplesPerPixel = 1.0 / 32.0;

// One zoom step multiplies or divides the samples per pixel by this.
inline constexpr double kZoomStep = 1.4142135623730951;

// Samples per pixel that show the whole history across the plot.
double FitSamplesPerPixel(int trace_length, int plot_width);

// The factor after `steps` zoom steps (positive: zoom in, fewer samples a
// pixel), kept between the smallest factor and the larger of one sample a
// pixel and the fit. A step that lands within a hair of 1 lands on 1, so
// the plain view is reached again exactly.
double ZoomedSamplesPerPixel(double samples_per_pixel, int steps, int trace_length, int plot_width);

// Samples that a plot of `plot_width` columns shows at this factor.
int VisibleSampleCount(int plot_width, double samples_per_pixel);

// The first sample shown so that history sample `anchor` stays under
// column `anchor_x` after a zoom, clamped to the scroll range.
int AnchoredFirstSample(double anchor, int anchor_x, double samples_per_pixel, int trace_length,
                        int plot_width);

// History sample (from the first visible one, fractional) under column x
// of the plot, and the column of a sample.
inline double SampleAtColumn(int column, double samples_per_pixel) {
    return column * samples_per_pixel;
}
inline double ColumnOfSample(double sample, double samples_per_pixel) {
    return sample / samples_per_pixel;
}

}  // namespace talvor::scope
