// The arithmetic behind the added views, without a window: zoom, the
// points of a zoomed trace, measurements (against numpy), the spectrum,
// the cursor readout and the axis ticks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scope/display/axis_ticks.h"
#include "scope/display/cursor_readout.h"
#include "scope/display/measurements.h"
#include "scope/display/spectrum.h"
#include "scope/display/trace_layout.h"
#include "scope/display/trace_points.h"
#include "scope/display/zoom.h"

namespace talvor::scope {
namespace {

TEST(Zoom, StepsFitAndLimits) {
    struct Case {
        double from;
        int steps;
        int length;
        int plot;
        double expected;
    };
    const double r = std::sqrt(0.5);
    const Case cases[] = {
        {1.0, 1, 4000, 800, r},           // in: fewer samples a pixel
        {1.0, 2, 4000, 800, 0.5},         //
        {1.0, -2, 4000, 800, 2.0},        // out
        {1.0, -4, 4000, 800, 4.0},        //
        {1.0, -6, 4000, 800, 5.0},        // no further out than the whole history
        {1.0, -3, 512, 785, 1.0},         // a short history: one a pixel is the limit
        {1.0, 40, 4000, 800, 1.0 / 32},   // the closest zoom
        {512.0 / 785, -2, 512, 785, 1.0}  // from the fit out to one a pixel, no further
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ZoomedSamplesPerPixel(c.from, c.steps, c.length, c.plot), c.expected, 1e-12)
            << c.from << " by " << c.steps << " steps, L " << c.length << " P " << c.plot;
    }
    // In and out again is the plain view exactly, not a hair off it.
    double spp = 1.0;
    for (int k = 0; k < 3; ++k) spp = ZoomedSamplesPerPixel(spp, 1, 4000, 800);
    for (int k = 0; k < 3; ++k) spp = ZoomedSamplesPerPixel(spp, -1, 4000, 800);
    EXPECT_EQ(spp, 1.0);
    // The fit shows the whole history: 512 samples across 785 columns,
    // nothing left to scroll.
    const double fit = FitSamplesPerPixel(512, 785);
    EXPECT_EQ(VisibleSampleCount(785, fit), 512);
    EXPECT_EQ(LastFirstSample(512, VisibleSampleCount(785, fit)), 0);
    EXPECT_EQ(VisibleSampleCount(800, FitSamplesPerPixel(4000, 800)), 4000);
    EXPECT_EQ(VisibleSampleCount(785, 1.0), 785);
    EXPECT_EQ(VisibleSampleCount(800, 0.5), 400);
    EXPECT_EQ(VisibleSampleCount(800, 2.5), 2000);
    // Zooming about a column keeps the sample under it there.
    EXPECT_EQ(AnchoredFirstSample(1000, 200, 0.5, 4000, 800), 900);
    EXPECT_EQ(AnchoredFirstSample(100, 400, 2.0, 4000, 800), 0);  // clamped at the start
    EXPECT_EQ(AnchoredFirstSample(3900, 0, 2.0, 4000, 800), 4000 - 1600 - 1);  // and the end
}

TEST(TracePoints, PlainZoomedInAndZoomedOut) {
    const std::vector<int32_t> row = {0, 8, -8, 16, 4, 4, -4, 0};
    const TraceScale scale{0, 2, 50, 0, 100};  // 4 counts a pixel
    std::vector<TracePoint> points;
    // One a pixel: the plain view's ys, from the oldest sample at 6.
    ComputeTracePoints(row.data(), 8, 6, 8, 1.0, 10, scale, points);
    std::vector<int> plain;
    ComputeTraceYs(row.data(), 8, 6, 8, 0, 2, 50, 0, 100, plain);
    ASSERT_EQ(points.size(), plain.size());
    for (size_t l = 0; l < points.size(); ++l) {
        EXPECT_EQ(points[l].x, 10 + static_cast<int>(l));
        EXPECT_EQ(points[l].y, plain[l]);
    }
    // Two pixels a sample.
    ComputeTracePoints(row.data(), 8, 0, 4, 0.5, 10, scale, points);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[3].x, 16);
    EXPECT_EQ(points[1].y, 48);
    // Two samples a pixel: each column a bar from the lower to the higher.
    ComputeTracePoints(row.data(), 8, 0, 8, 2.0, 10, scale, points);
    std::vector<std::pair<int, int>> got;
    for (const TracePoint& p : points) got.push_back({p.x, p.y});
    const std::vector<std::pair<int, int>> expected = {{10, 50}, {10, 48}, {11, 46}, {11, 52},
                                                       {12, 49}, {13, 50}, {13, 51}};
    EXPECT_EQ(got, expected);
}

// min, max, mean, RMS and peak-to-peak of the samples as numpy computes
// them, or nothing when numpy is not there.
std::optional<std::vector<double>> NumpyFigures(const std::vector<int32_t>& samples) {
    const char* python = "/usr/bin/python3";
    if (::access(python, X_OK) != 0) return std::nullopt;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("scope_measure_" + std::to_string(::getpid())))
            .string();
    {
        std::ofstream out(path);
        for (int32_t v : samples) out << v << "\n";
    }
    const std::string command = std::string(python) +
                                " -c 'import numpy as n, sys; x = n.loadtxt(sys.argv[1]); "
                                "print(*map(repr, [x.min(), x.max(), x.mean(), "
                                "n.sqrt(n.mean(x * x)), n.ptp(x)]))' " +
                                path + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    std::filesystem::remove(path);
    if (status != 0) return std::nullopt;
    std::istringstream in(text);
    std::vector<double> figures(5);
    for (double& f : figures) in >> f;
    if (!in) return std::nullopt;
    return figures;
}

std::vector<int32_t> Sampled(int n, double rate, const std::function<double(double)>& signal) {
    std::vector<int32_t> x(n);
    for (int k = 0; k < n; ++k) x[k] = static_cast<int32_t>(std::lround(signal(k / rate)));
    return x;
}

TEST(Measurements, AgreeWithNumpyAndFindThePeriod) {
    const double rate = 2000;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 15.0);
    struct Case {
        const char* name;
        std::vector<int32_t> samples;
        std::optional<double> frequency;
    };
    const Case cases[] = {
        {"sine",
         Sampled(1500, rate,
                 [](double t) { return 300 + 1000 * std::sin(2 * std::numbers::pi * 37 * t); }),
         37.0},
        {"square with noise",
         Sampled(1600, rate,
                 [&](double t) {
                     return -2000 + (std::fmod(t * 12.5, 1.0) < 0.3 ? 800 : -800) + noise(random);
                 }),
         12.5},
        {"dc", std::vector<int32_t>(700, -1234), std::nullopt},
        {"one period only",
         Sampled(100, rate, [](double t) { return 500 * std::sin(2 * std::numbers::pi * 10 * t); }),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Measurement m = Measure(c.samples, rate);
        EXPECT_EQ(m.count, static_cast<int64_t>(c.samples.size()));
        if (const auto numpy = NumpyFigures(c.samples)) {
            EXPECT_DOUBLE_EQ(m.min, (*numpy)[0]);
            EXPECT_DOUBLE_EQ(m.max, (*numpy)[1]);
            EXPECT_NEAR(m.mean, (*numpy)[2], 1e-9 * (1 + std::fabs(m.mean)));
            EXPECT_NEAR(m.rms, (*numpy)[3], 1e-9 * m.rms);
            EXPECT_DOUBLE_EQ(m.peak_to_peak, (*numpy)[4]);
        } else {
            ADD_FAILURE() << "numpy (/usr/bin/python3) is needed for this check";
        }
        ASSERT_EQ(m.frequency.has_value(), c.frequency.has_value());
        if (c.frequency) {
            EXPECT_NEAR(*m.frequency, *c.frequency, *c.frequency * 1e-3);
        }
    }
    // Over whole periods the figures are the sine's own.
    const std::span<const int32_t> sine(cases[0].samples);
    const Measurement m =
        Measure(sine.first(static_cast<size_t>(std::lround(rate / 37 * 27))), rate);
    EXPECT_NEAR(m.mean, 300, 2);
    EXPECT_NEAR(m.rms, std::sqrt(300.0 * 300 + 1000.0 * 1000 / 2), 2);
    EXPECT_NEAR(m.peak_to_peak, 2000, 2);
    EXPECT_FALSE(Measure({}, rate).frequency);
}

TEST(Spectrum, FftMatchesTheDefinitionAndPeaksAtTheSignal) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<std::complex<double>> x(64);
    for (auto& v : x) v = {u(random), u(random)};
    std::vector<std::complex<double>> X = x;
    Fft(X);
    for (int k = 0; k < 64; ++k) {
        std::complex<double> sum;
        for (int j = 0; j < 64; ++j)
            sum += x[j] * std::polar(1.0, -2 * std::numbers::pi * j * k / 64);
        EXPECT_NEAR(std::abs(X[k] - sum), 0, 1e-9) << "bin " << k;
    }
    EXPECT_EQ(PowerOfTwoBelow(800), 512);
    EXPECT_EQ(PowerOfTwoBelow(512), 512);
    EXPECT_EQ(PowerOfTwoBelow(1), 1);

    const double rate = 1000;
    struct Case {
        double hz;
        double amplitude;
        double worst_loss_db;  // the Hann window's loss between bins is 1.42 dB
    };
    for (const Case& c : {Case{125, 8000, 0.01}, Case{100, 16000, 1.5}, Case{301.3, 2000, 1.5}}) {
        SCOPED_TRACE(c.hz);
        std::vector<double> samples(800);  // not a power of two: the newest 512 count
        for (size_t k = 0; k < samples.size(); ++k)
            samples[k] = 1000 + c.amplitude * std::sin(2 * std::numbers::pi * c.hz * k / rate);
        const Spectrum s = MagnitudeSpectrum(samples, rate, 32768);
        ASSERT_EQ(s.db.size(), 257u);
        EXPECT_DOUBLE_EQ(s.bin_hz, rate / 512);
        const int peak = PeakBin(s);
        EXPECT_LE(std::fabs(peak * s.bin_hz - c.hz), s.bin_hz / 2);
        const double expected_db = 20 * std::log10(c.amplitude / 32768);
        EXPECT_LE(s.db[peak], expected_db + 0.01);
        EXPECT_GE(s.db[peak], expected_db - c.worst_loss_db);
        EXPECT_NEAR(s.db[0], 20 * std::log10(1000.0 / 32768), 0.5);  // the DC level
    }
}

TEST(Cursors, TimesDifferenceAndValuesAcrossTheWrap) {
    // Two rows of 8 with the oldest sample at 5: history sample k is
    // row[(5 + k) % 8].
    const std::vector<int32_t> a = {0, 10, 20, 30, 40, 50, 60, 70};
    const std::vector<int32_t> b = {-1, -2, -3, -4, -5, -6, -7, -8};
    const int32_t* rows[] = {a.data(), b.data()};
    const CursorReadout r = ReadCursors(1, 5, 1000.0, rows, 8, 5);
    EXPECT_DOUBLE_EQ(r.time_a, 0.001);
    EXPECT_DOUBLE_EQ(r.time_b, 0.005);
    EXPECT_DOUBLE_EQ(r.dt, 0.004);
    ASSERT_TRUE(r.inverse_dt);
    EXPECT_DOUBLE_EQ(*r.inverse_dt, 250.0);
    ASSERT_EQ(r.values.size(), 2u);
    EXPECT_EQ(r.values[0].at_a, 60);
    EXPECT_EQ(r.values[0].at_b, 20);
    EXPECT_EQ(r.values[1].at_a, -7);
    EXPECT_EQ(r.values[1].at_b, -3);
    // Cursors swapped give a negative difference; together, no inverse.
    EXPECT_DOUBLE_EQ(ReadCursors(5, 1, 1000.0, rows, 8, 5).dt, -0.004);
    EXPECT_FALSE(ReadCursors(3, 3, 1000.0, rows, 8, 5).inverse_dt);
}

TEST(AxisTicks, RoundStepsAndLabels) {
    struct Case {
        double lo, hi;
        int most;
        std::vector<double> expected;
    };
    const Case cases[] = {{0, 0.512, 8, {0, 0.1, 0.2, 0.3, 0.4, 0.5}},
                          {-250, 250, 5, {-200, -100, 0, 100, 200}},
                          {3, 17, 3, {5, 10, 15}},
                          {0.0123, 0.0161, 4, {0.013, 0.014, 0.015, 0.016}}};
    for (const Case& c : cases) {
        const std::vector<double> got = NiceTicks(c.lo, c.hi, c.most);
        ASSERT_EQ(got.size(), c.expected.size()) << c.lo << " to " << c.hi;
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-12);
    }
    EXPECT_TRUE(NiceTicks(1, 1, 5).empty());
    EXPECT_EQ(FormatSeconds(0.25, 0.05), "250 ms");
    EXPECT_EQ(FormatSeconds(1.5, 0.5), "1.5 s");
    EXPECT_EQ(FormatSeconds(0.00004, 0.00002), "40 us");
    EXPECT_EQ(FormatHertz(12.5), "12.5 Hz");
    EXPECT_EQ(FormatHertz(1020), "1.02 kHz");
}

}  // namespace
}  // namespace talvor::scope
