// The DAU's double-to-word rounding on the IEEE bits against the plain
// frexp/llround statement of it: every word's value, the halfway points
// between neighbouring words, the doubles just beside both, the edges of
// the range and random bit patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "board/dsp_float_model.h"

namespace talvor::board {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kScale = 10;  // sanitizers run the same checks on fewer samples
#else
constexpr int kScale = 1;
#endif

double FromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Counts the doubles on which the two roundings disagree, reporting the first.
struct Comparison {
    int mismatches = 0;
    void Check(double value) {
        const DspRounding fast = DoubleToDspWord(value);
        const DspRounding reference = DoubleToDspWordByFrexp(value);
        if (fast.word == reference.word && fast.overflow == reference.overflow &&
            fast.underflow == reference.underflow) {
            return;
        }
        if (mismatches++ == 0) {
            ADD_FAILURE() << std::hexfloat << value << ": bits give 0x" << std::hex << fast.word
                          << " (" << fast.overflow << fast.underflow << "), frexp gives 0x"
                          << reference.word << " (" << reference.overflow << reference.underflow
                          << ")";
        }
    }
    // The value and its neighbouring doubles on both sides.
    void CheckAround(double value) {
        Check(value);
        Check(std::nextafter(value, HUGE_VAL));
        Check(std::nextafter(value, -HUGE_VAL));
    }
};

TEST(FloatRounding, AgreesOnWordsAndTheHalfwayPointsBetweenThem) {
    std::mt19937 random(1234);
    Comparison comparison;
    const uint32_t fixed[] = {0, 1, 2, 0x3FFFFF, 0x400000, 0x400001, 0x7FFFFE, 0x7FFFFF};
    for (uint32_t sign = 0; sign < 2; ++sign) {
        for (uint32_t exponent = 0; exponent < 256; ++exponent) {
            for (int k = 0; k < 8 + 400 / kScale; ++k) {
                const uint32_t fraction = k < 8 ? fixed[k] : random() & 0x7FFFFF;
                const uint32_t word = sign << 31 | fraction << 8 | exponent;
                const double value = DspWordToDouble(word);
                comparison.CheckAround(value);
                // Halfway to the next word up in magnitude and down: exact in a
                // double (25 significant bits).
                const double ulp = std::ldexp(1.0, static_cast<int>(exponent) - 128 - 23);
                comparison.CheckAround(value + ulp / 2);
                comparison.CheckAround(value - ulp / 2);
                comparison.CheckAround(value + ulp / 4);
            }
        }
    }
    EXPECT_EQ(comparison.mismatches, 0);
}

// A word's value straight from its definition: (1 + f/2^23) 2^(e-128) for
// sign 0, (-2 + f/2^23) 2^(e-128) for sign 1, and 0 for exponent field 0.
TEST(FloatRounding, WordValuesFollowTheirDefinition) {
    std::mt19937 random(7);
    int mismatches = 0;
    for (uint32_t sign = 0; sign < 2; ++sign) {
        for (uint32_t exponent = 0; exponent < 256; ++exponent) {
            for (int k = 0; k < 200 / kScale; ++k) {
                const uint32_t fraction = k == 0 ? 0 : k == 1 ? 0x7FFFFF : random() & 0x7FFFFF;
                const uint32_t word = sign << 31 | fraction << 8 | exponent;
                const double mantissa = (sign ? -2.0 : 1.0) + fraction / 8388608.0;
                const double expected =
                    exponent == 0 ? 0.0 : std::ldexp(mantissa, static_cast<int>(exponent) - 128);
                const double got = DspWordToDouble(word);
                if (got != expected && mismatches++ == 0) {
                    ADD_FAILURE() << std::hex << word << ": " << std::hexfloat << got << " not "
                                  << expected;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Clamping: in-range values pass unchanged, the rest saturate or flush.
TEST(FloatRounding, ClampKeepsTheRangeAndReportsWhatItChanged) {
    struct Case {
        double in, out;
        bool overflow, underflow;
    };
    const Case cases[] = {
        {1.5, 1.5, false, false},
        {-1.5, -1.5, false, false},
        {0.0, 0.0, false, false},
        {0x1p-127, 0x1p-127, false, false},
        {-0x1p-127, -0x1p-127, false, false},
        {0x1p-128, 0.0, false, true},
        {-0x1p-128, 0.0, false, true},
        {0x1.fffffep127, 0x1.fffffep127, false, false},
        {0x1p128, 0x1.fffffep127, true, false},
        {-0x1p128, -0x1p128, false, false},
        {-0x1.000001p128, -0x1p128, true, false},
        {HUGE_VAL, 0x1.fffffep127, true, false},
        {-HUGE_VAL, -0x1p128, true, false},
    };
    for (const Case& c : cases) {
        bool overflow = false;
        bool underflow = false;
        const double out = ClampToDspRange(c.in, &overflow, &underflow);
        EXPECT_EQ(out, c.out) << std::hexfloat << c.in;
        EXPECT_EQ(overflow, c.overflow) << std::hexfloat << c.in;
        EXPECT_EQ(underflow, c.underflow) << std::hexfloat << c.in;
    }
}

TEST(FloatRounding, AgreesAtTheEdgesAndOnRandomBitPatterns) {
    Comparison comparison;
    const double edges[] = {0.0,
                            -0.0,
                            HUGE_VAL,
                            -HUGE_VAL,
                            std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max(),
                            0x1.fffffep127,
                            0x1.ffffffp127,
                            0x1p128,
                            -0x1p128,
                            -0x1.000001p128,
                            0x1p-127,
                            0x1p-128,
                            0x1.ffffffp-128,
                            -0x1p-127,
                            -0x1p-128,
                            -0x1.000001p-128,
                            1.0,
                            -1.0,
                            -2.0,
                            0.5,
                            -0.75};
    for (double edge : edges) comparison.CheckAround(edge);
    std::mt19937_64 random(99);
    for (int i = 0; i < 4'000'000 / kScale; ++i) {
        const uint64_t bits = random();
        comparison.Check(FromBits(bits));
        // Doubles inside the word's range, where the rounding does its work.
        const uint64_t in_range = (bits & 0x800FFFFFFFFFFFFFull) |
                                  static_cast<uint64_t>(1023 - 128 + (bits >> 52) % 260) << 52;
        comparison.Check(FromBits(in_range));
        // Few low bits: near and on the ties.
        comparison.Check(FromBits(in_range & ~((uint64_t{1} << 27) - 1)));
    }
    EXPECT_EQ(comparison.mismatches, 0);
}

}  // namespace
}  // namespace talvor::board
