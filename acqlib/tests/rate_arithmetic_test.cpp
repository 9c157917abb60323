// The rate, tick, tail and coefficient arithmetic, including its bad inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zelkan.h"

namespace {

// Each test leaves the tick count at 72, so later suites in the same process also start from the
// default.
class RateArithmetic : public ::testing::Test {
  protected:
    // The tick count is process-wide; every test starts from the default.
    void SetUp() override { ZELKAN_NTimingTicks(72, nullptr); }
    void TearDown() override { ZELKAN_NTimingTicks(72, nullptr); }
};

// The -1 preset lets a call that never writes its output show up as -1.
float sps_for(int32_t channels, int32_t count) {
    float sps = -1;
    ZELKAN_NCountToSps(channels, count, &sps);
    return sps;
}

int32_t count_for(int32_t channels, float sps) {
    int32_t count = -1;
    ZELKAN_SpsToNCount(channels, sps, &count);
    return count;
}

// At the default 72 ticks the maximum rate is 10e6 / 72 = 138888.89 conversions per second. The
// per-channel rate is that divided by channels x (count + 1): 138888.89 / (4 x 347) = 100.064.
TEST_F(RateArithmetic, MaximumAndPerChannelRatesAtDefaultTicks) {
    float rate = 0;
    ZELKAN_MaximumRate(&rate);
    EXPECT_NEAR(rate, 138888.89f, 0.01f);
    EXPECT_NEAR(sps_for(4, 0), 34722.22f, 0.01f);
    EXPECT_NEAR(sps_for(4, 346), 100.064f, 0.001f);
    EXPECT_NEAR(sps_for(4, 347), 99.777f, 0.001f);
    EXPECT_EQ(sps_for(1, 0), rate);
}

// A count of max int32 makes count + 1 = 2^31. The expected value is that formula worked in
// double.
TEST_F(RateArithmetic, RateForCountRefusesBadInputs) {
    EXPECT_EQ(sps_for(0, 0), 0.0f);
    EXPECT_EQ(sps_for(-3, 5), 0.0f);
    EXPECT_EQ(sps_for(4, -1), 0.0f);
    // Counts whose product overflows 32 bits still give a small positive rate.
    const float tiny = sps_for(64, std::numeric_limits<int32_t>::max());
    EXPECT_NEAR(tiny, 10e6 / (64.0 * 72 * 2147483648.0), 1e-12);
}

// For 4 channels at 100 Hz: count 346 is off by 0.064 and count 347 by 0.223, so 346 wins. Wanted
// rates above the highest, and zero, negative, NaN or zero-channel inputs, all give count 0.
TEST_F(RateArithmetic, NearestCountForAWantedRate) {
    struct Case {
        int32_t channels;
        float sps;
        int32_t count;
    } cases[] = {
        {4, 100.0f, 346},                       // n = 347, 100.064 is nearer than 99.777
        {4, 50000.0f, 0},                       // above the highest per-channel rate
        {4, 34722.22f, 0},                      // exactly the highest
        {1, 138888.89f, 0}, {4, 17361.11f, 1},  // exactly count 1
        {0, 100.0f, 0},     {4, 0.0f, 0},
        {4, -5.0f, 0},      {4, std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(count_for(c.channels, c.sps), c.count) << c.channels << " x " << c.sps;
    }
}

// The wanted rate sweeps up geometrically by 1.37 from 3 Hz. Count - 1 is compared only when it is
// not negative, because a negative count gives rate 0.
TEST_F(RateArithmetic, NearestCountIsNeverFartherThanItsNeighbours) {
    for (int32_t channels : {1, 3, 16, 64}) {
        for (float sps = 3.0f; sps < 20000.0f; sps *= 1.37f) {
            const int32_t count = count_for(channels, sps);
            const float chosen = std::fabs(sps_for(channels, count) - sps);
            if (count > 0) {
                EXPECT_LE(chosen, std::fabs(sps_for(channels, count - 1) - sps));
            }
            EXPECT_LE(chosen, std::fabs(sps_for(channels, count + 1) - sps))
                << channels << " x " << sps;
        }
    }
}

// The tick range is 72 to 4097. 71 is raised to 72, but after 4098 and then 0 the count still
// reads 4097, so 0 is not raised to 72 the way 71 is.
TEST_F(RateArithmetic, TimingTicksKeepTheirRange) {
    int32_t out = 0;
    ZELKAN_NTimingTicks(71, &out);
    EXPECT_EQ(out, 72);
    ZELKAN_NTimingTicks(4097, &out);
    EXPECT_EQ(out, 4097);
    ZELKAN_NTimingTicks(4098, nullptr);
    ZELKAN_NTimingTicks(0, &out);
    EXPECT_EQ(out, 4097);
    float rate = 0;
    ZELKAN_MaximumRate(&rate);
    EXPECT_NEAR(rate, 10e6f / 4097, 0.001f);
    // The count arithmetic follows the new tick count.
    EXPECT_NEAR(sps_for(1, 0), 10e6f / 4097, 0.001f);
    ZELKAN_NTimingTicks(100, &out);
    EXPECT_EQ(count_for(4, 100.0f), 249);  // 10e6 / (400 x 100) = 250 conversions
}

// The size is channels x points x 2 bytes: 4 x 1500 x 2 = 12000. The return value and *out agree.
TEST_F(RateArithmetic, BufferSize) {
    int32_t out = -1;
    EXPECT_EQ(ZELKAN_BufferSize(4, 1500, &out), 12000);
    EXPECT_EQ(out, 12000);
    EXPECT_EQ(ZELKAN_BufferSize(64, 100, nullptr), 12800);
    // A size int32 cannot hold is reported as 0, not wrapped.
    EXPECT_EQ(ZELKAN_BufferSize(64, 0x7FFFFFFF, &out), 0);
    EXPECT_EQ(out, 0);
}

// The coefficient is tail^(1 / (count + 1)): 0.5^(1/10) = 0.933033, so count 0 returns the tail
// itself. The round-trip tolerance grows with count and tail, because raising to the power count +
// 1 magnifies float error.
TEST_F(RateArithmetic, TailAndCoefficientAreInverses) {
    float coeff = 0, tail = 0;
    ZELKAN_TailToCoeff(9, 0.5f, &coeff);
    EXPECT_NEAR(coeff, 0.933033f, 1e-6f);
    ZELKAN_CoeffToTail(9, coeff, &tail);
    EXPECT_NEAR(tail, 0.5f, 1e-6f);
    ZELKAN_TailToCoeff(0, 0.25f, &coeff);
    EXPECT_EQ(coeff, 0.25f);
    for (int32_t count : {0, 3, 99, 4000}) {
        for (float wanted : {0.01f, 0.5f, 0.9f}) {
            ZELKAN_TailToCoeff(count, wanted, &coeff);
            ZELKAN_CoeffToTail(count, coeff, &tail);
            EXPECT_NEAR(tail, wanted, 1e-3f * (count + 1) * wanted) << count << " " << wanted;
        }
    }
}

// Each case calls through the shared signature with the output preset to 123, so an output left
// unwritten would fail the check. 2.0 raised to 100001 exceeds float range.
TEST_F(RateArithmetic, TailAndCoefficientGiveZeroForBadInputs) {
    struct Case {
        const char* what;
        void (*function)(int32_t, float, float*);
        int32_t count;
        float value;
    } cases[] = {
        {"tail, negative count", ZELKAN_TailToCoeff, -1, 0.5f},
        {"tail, negative tail has no real root", ZELKAN_TailToCoeff, 1, -0.5f},
        {"coeff 0", ZELKAN_CoeffToTail, 9, 0.0f},
        {"coeff negative", ZELKAN_CoeffToTail, 9, -0.5f},
        {"coeff, negative count", ZELKAN_CoeffToTail, -2, 0.5f},
        {"coeff overflowing", ZELKAN_CoeffToTail, 100000, 2.0f},
    };
    for (const auto& c : cases) {
        float out = 123.0f;
        c.function(c.count, c.value, &out);
        EXPECT_EQ(out, 0.0f) << c.what;
    }
}

// In both cases shown the scale comes out as 1 - coeff: 0.9 gives 0.1 and 0 gives 1.
TEST_F(RateArithmetic, NormalizedScaleGivesUnitGain) {
    float scale = 0;
    ZELKAN_NormalizeScale(0.9f, &scale);
    EXPECT_NEAR(scale, 0.1f, 1e-7f);
    ZELKAN_NormalizeScale(0.0f, &scale);
    EXPECT_EQ(scale, 1.0f);
}

}  // namespace
