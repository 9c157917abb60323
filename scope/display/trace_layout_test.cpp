// Trace layout and the sample-to-pixel arithmetic.
#include "scope/display/trace_layout.h"

#include <gtest/gtest.h>

namespace talvor::scope {
namespace {

TEST(TraceLayoutTest, BaselinesSpacingAndPlotWidth) {
    LayoutInput in;
    in.height = 410;
    in.width = 800;
    in.ntraces = 4;
    in.nchannels = 6;
    in.title_width = 50;
    const TraceLayout l = ComputeLayout(in);
    EXPECT_EQ(l.spacing, 100);  // (410 - 10) / 4
    EXPECT_EQ(l.x0, 70);
    EXPECT_EQ(l.x1, 790);
    EXPECT_EQ(l.plot_width, 720);
    ASSERT_EQ(l.baseline.size(), 6u);
    EXPECT_EQ(l.baseline[0], 55);
    EXPECT_EQ(l.baseline[5], 555);  // beyond the shown ones, for scrolling
    EXPECT_EQ(l.clip_low[2], 0);
    EXPECT_EQ(l.clip_high[2], 409);
    in.clipping = true;
    const TraceLayout clipped = ComputeLayout(in);
    EXPECT_EQ(clipped.clip_low[1], 155 - 50);
    EXPECT_EQ(clipped.clip_high[1], 155 + 50);
    // A window narrower than the titles still has a plot one pixel wide.
    in.width = 30;
    EXPECT_EQ(ComputeLayout(in).plot_width, 1);
}

TEST(TraceLayoutTest, SamplesAroundTheOffsetScaleAlike) {
    // On the offset: on the baseline; equal deviations, equal distances.
    EXPECT_EQ(SampleY(500, 500, 4, 100, 0, 1000), 100);
    EXPECT_EQ(SampleY(500 + 160, 500, 4, 100, 0, 1000), 90);
    EXPECT_EQ(SampleY(500 - 160, 500, 4, 100, 0, 1000), 110);
    // Shift 0: one pixel per count, clipped; shift 15: full scale is a pixel.
    EXPECT_EQ(SampleY(32767, 0, 0, 100, 50, 150), 50);
    EXPECT_EQ(SampleY(-32768, 0, 0, 100, 50, 150), 150);
    EXPECT_EQ(SampleY(32767, 0, 15, 100, 50, 150), 100);
    EXPECT_EQ(SampleY(-32768, 0, 15, 100, 50, 150), 101);
    // Deviations beyond 16 bits (offset at one end, sample at the other).
    EXPECT_EQ(SampleY(32767, -32768, 15, 100, 0, 1000), 99);
}

TEST(TraceLayoutTest, VisibleSamplesStartAfterTheNewestBlockAndWrap) {
    EXPECT_EQ(VisibleStart(1, 100, 0, 400), 100);
    EXPECT_EQ(VisibleStart(3, 100, 150, 400), 50);
    EXPECT_EQ(LastFirstSample(400, 720), 0);
    EXPECT_EQ(LastFirstSample(2000, 720), 1279);
    const int32_t row[] = {0, 10, 20, 30};
    std::vector<int> ys;
    ComputeTraceYs(row, 4, 3, 4, 0, 0, 100, 0, 200, ys);
    EXPECT_EQ(ys, (std::vector<int>{70, 100, 90, 80}));
}

}  // namespace
}  // namespace talvor::scope
