/*
 * Tests the number-to-text formatters and the text readers declared in talvor.h. TALVOR_IeeeToA
 * and TALVOR_DspfToA produce fixed 13-character texts: a sign, a six-digit mantissa and a signed
 * two-digit exponent. TALVOR_AToIeee and TALVOR_AToDspf read a leading number, return how many
 * characters they consumed, and leave the output alone when they return 0. The formatters hand
 * back the same buffer, so each call replaces the text of the one before it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "talvor.h"

namespace {

// Each expected string is the whole 13-character text, so any change in rounding, padding or
// exponent form fails here. Infinity of either sign and NaN all print as "infinity", padded with
// spaces to the same width.
TEST(NumberTextTest, Formatters) {
    struct Case {
        float value;
        const char* text;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, "+0.000000E+00"},
        {-0.0f, "+0.000000E+00"},  // negative zero is zero too
        {123.0f, "+1.230000E+02"},
        {-2.0f, "-2.000000E+00"},
        {1000.0f, "+1.000000E+03"},
        {1.0f, "+1.000000E+00"},
        {0.5f, "+0.500000E+00"},
        {0.05f, "+0.500000E-01"},
        {0.001f, "+1.000000E-03"},
        {-0.25f, "-0.250000E+00"},
        {1.5e10f, "+1.500000E+10"},
        {inf, "infinity     "},
        {-inf, "infinity     "},
        {std::numeric_limits<float>::quiet_NaN(), "infinity     "},
        {std::numeric_limits<float>::denorm_min(), "+0.140130E-44"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(TALVOR_IeeeToA(&c.value), c.text);
    }

    struct DspCase {
        uint32_t word;
        const char* text;
    };
    // The DSP words are decoded before formatting. For example, 0x00000087 has exponent field 0x87
    // - 128 = 7 and mantissa 1, which is 128. 0x800000FF, with exponent 255 and the most negative
    // mantissa, prints as infinity.
    const DspCase dsp_cases[] = {
        {0x00000000, "+0.000000E+00"}, {0x00000080, "+1.000000E+00"}, {0xC000007F, "-0.750000E+00"},
        {0x800000FF, "infinity     "}, {0x00000087, "+1.280000E+02"},
    };
    for (const DspCase& c : dsp_cases) {
        SCOPED_TRACE(c.text);
        // The word is const, so the formatter must work without converting the caller's word in
        // place, as TALVOR_DspfToIeee would.
        const uint32_t word = c.word;
        EXPECT_STREQ(TALVOR_DspfToA(&word), c.text);
        EXPECT_EQ(word, c.word);  // the caller's word stays as it was
    }

    // One buffer serves both formatters; each call overwrites it.
    const float one = 1.0f;
    const uint32_t two = 0x00000081;
    // After the second call the shared buffer holds 0x00000081 (2^1) as "+2.000000E+00", and the
    // text for 1.0 is gone. A caller must copy a result before it formats again.
    char* first = TALVOR_IeeeToA(&one);
    char* second = TALVOR_DspfToA(&two);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "+2.000000E+00");
}

// The count includes leading blanks, the sign and a blank after the sign. For example, "
// -12.5e+1xyz" gives 2 + 8 = 10. A digit must come before any point, so ".5" gives 0. An exponent
// marker without digits after it makes the whole read fail ("3e", "2e 5"). A blank before the
// marker ends the number early, so "3 e2" counts 1. Overflow gives infinity and underflow gives
// zero.
TEST(NumberTextTest, Readers) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* text;
        int count;
        float value;  // only looked at when count is not 0
    };
    const Case cases[] = {
        {"  -12.5e+1xyz", 10, -125.0f},
        {"7.", 2, 7.0f},
        {".5", 0, 0},
        {"3e", 0, 0},
        {"3e+", 0, 0},
        {"3E2", 3, 300.0f},
        {"- 2.5", 5, -2.5f},
        {"\t+4,5", 3, 4.0f},
        {"3 e2", 1, 3.0f},
        {"1e-2", 4, 0.01f},
        {"0.125", 5, 0.125f},
        {"", 0, 0},
        {"  ", 0, 0},
        {"-", 0, 0},
        {"x1", 0, 0},
        {"2e 5", 0, 0},
        {"1e400", 5, inf},
        {"1e-400", 6, 0.0f},
        {"0e400", 5, 0.0f},  // zero stays zero, not 0 x infinity
        {"1e99999999999999999999", 22, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The sentinel 42 shows whether a refused read (count 0) left the output untouched.
        float value = 42.0f;
        EXPECT_EQ(TALVOR_AToIeee(c.text, &value), c.count);
        EXPECT_EQ(value, c.count != 0 ? c.value : 42.0f);
    }
}

// These use the same parsing rules but store the result as a DSP word. "-0.75 " stops before the
// trailing blank, consumes 5 characters and stores 0xC000007F. On failure the sentinel word must
// survive.
TEST(NumberTextTest, ReaderToDspWord) {
    struct Case {
        const char* text;
        int count;
        uint32_t word;
    };
    const Case cases[] = {
        {"1", 1, 0x00000080},   {"-0.75 ", 5, 0xC000007F}, {"3.0", 3, 0x40000081},
        {"0", 1, 0x00000000},   {"-1E0", 4, 0x8000007F},   {"e1", 0, 0xDEADBEEF},
        {"5e-", 0, 0xDEADBEEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t word = 0xDEADBEEF;
        EXPECT_EQ(TALVOR_AToDspf(c.text, &word), c.count);
        EXPECT_EQ(word, c.word);
    }
}

}  // namespace
