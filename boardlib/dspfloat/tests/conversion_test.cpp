#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "talvor.h"

namespace {

uint32_t to_dspf(uint32_t ieee) {
    return *TALVOR_IeeeToDspf(&ieee);
}
uint32_t to_ieee(uint32_t dspf) {
    return *TALVOR_DspfToIeee(&dspf);
}

// The value a DSP word stands for, computed from its fields independently of
// the conversion code: mantissa 1 + f/2^23 (positive) or -2 + f/2^23
// (negative), exponent e - 128.
double dsp_value(uint32_t word) {
    if (word == 0) return 0.0;
    const double fraction = static_cast<double>((word >> 8) & 0x7FFFFF) / 8388608.0;
    const double mantissa = (word >> 31) ? -2.0 + fraction : 1.0 + fraction;
    return std::ldexp(mantissa, static_cast<int>(word & 0xFF) - 128);
}

TEST(DspFloatConversionTest, EdgeCasePairs) {
    struct Case {
        uint32_t ieee;
        uint32_t dspf;
        uint32_t back;  // the IEEE word that the DSP word converts back to
    };
    const Case cases[] = {
        {0x3F800000, 0x00000080, 0x3F800000},  // 1.0
        {0xBF800000, 0x8000007F, 0xBF800000},  // -1.0
        {0x3F000000, 0x0000007F, 0x3F000000},  // 0.5
        {0x40400000, 0x40000081, 0x40400000},  // 3.0
        {0xC0400000, 0xC0000081, 0xC0400000},  // -3.0
        {0xBF400000, 0xC000007F, 0xBF400000},  // -0.75
        {0x00000000, 0x00000000, 0x00000000},  // zero is left alone
        {0x7F800000, 0x000000FF, 0x7F000000},  // +infinity comes back as 2^127
        {0xFF800000, 0x800000FE, 0xFF000000},  // -infinity comes back as -2^127
        {0x80000000, 0x80000000, 0x80800000},  // negative zero
        {0x7F7FFFFF, 0x7FFFFFFF, 0x7F7FFFFF},  // largest float
        {0x00800000, 0x00000002, 0x00800000},  // smallest normal
        {0x80800000, 0x80000001, 0x80800000},  // its negative: -2 x 2^-127
        {0x00000001, 0x00000101, 0x00000001},  // a subnormal keeps its bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.ieee);
        EXPECT_EQ(to_dspf(c.ieee), c.dspf);
        EXPECT_EQ(to_ieee(c.dspf), c.back);
    }
    // Odd DSP words: e = 0, and the most negative mantissa at e = 255.
    EXPECT_EQ(to_ieee(0x800000FF), 0xFF800000u);
    EXPECT_EQ(to_ieee(0x00000100), 0x00000001u);
    EXPECT_EQ(to_ieee(0x80000000), 0x80800000u);
    // Conversion happens in place and returns the same pointer.
    uint32_t word = 0x3F800000;
    EXPECT_EQ(TALVOR_IeeeToDspf(&word), &word);
    EXPECT_EQ(TALVOR_DspfToIeee(&word), &word);
    EXPECT_EQ(word, 0x3F800000u);
}

TEST(DspFloatConversionTest, EveryNormalValueKeepsItsValueAndRoundTrips) {
    std::mt19937 random(12345);
    for (uint32_t sign = 0; sign < 2; ++sign) {
        for (uint32_t exponent = 1; exponent <= 254; ++exponent) {
            const uint32_t fixed[] = {0, 1, 0x400000, 0x7FFFFF};
            for (int k = 0; k < 40; ++k) {
                const uint32_t m = k < 4 ? fixed[k] : random() & 0x7FFFFF;
                const uint32_t ieee = (sign << 31) | (exponent << 23) | m;
                const uint32_t dspf = to_dspf(ieee);
                ASSERT_EQ(dsp_value(dspf), static_cast<double>(std::bit_cast<float>(ieee)))
                    << std::hex << ieee << " -> " << dspf;
                ASSERT_EQ(to_ieee(dspf), ieee) << std::hex << ieee;
            }
        }
    }
}

}  // namespace
