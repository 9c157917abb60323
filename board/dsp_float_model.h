#pragma once
// The DSP's 32-bit float word as the DAU model computes with it: sign in bit
// 31, a 23-bit fraction of a two's-complement mantissa in bits 30..8 and an
// exponent with bias 128 in bits 7..0. Accumulators hold host doubles; these
// functions move values between the two.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace talvor::board {

// Largest and smallest finite magnitudes of the word (both signs).
inline constexpr uint32_t kDspMaxPositive = 0x7FFFFFFFu;  // (2 - 2^-23) * 2^127
inline constexpr uint32_t kDspMaxNegative = 0x800000FFu;  // -2 * 2^127

// 2^(e - 128 - 23) for every exponent field e (0 for e = 0: the word is
// zero), so that a word's value is one multiplication of its mantissa.
inline constexpr std::array<double, 256> kDspExponentScale = [] {
    std::array<double, 256> scale{};
    double value = 1.0;
    for (int k = 0; k < 150; ++k) value /= 2;  // 2^-150, for e = 1
    for (int e = 1; e < 256; ++e, value *= 2) scale[static_cast<size_t>(e)] = value;
    return scale;
}();

// Value of a word. An exponent field of 0 is zero, whatever the fraction.
inline double DspWordToDouble(uint32_t word) {
    // Mantissa in units of 2^-23: 2^23 + f for positive words, f - 2^24
    // for negative ones.
    // Bits 31..8 read as a signed number are sign * 2^23 + f, that is f - 2^23
    // or f; flipping bit 23 gives f - 2^24 or f + 2^23 without a branch.
    const int32_t mantissa = (static_cast<int32_t>(word) >> 8) ^ (1 << 23);
    return static_cast<double>(mantissa) * kDspExponentScale[word & 0xFF];
}

struct DspRounding {
    uint32_t word = 0;
    bool overflow = false;   // saturated to the largest magnitude
    bool underflow = false;  // too small: flushed to zero
};

// The word of a rounded sign, 23-bit fraction and biased exponent, or the
// largest word of that sign on overflow, or zero on underflow.
inline DspRounding PackDspWord(uint32_t sign, uint64_t fraction, int exponent) {
    DspRounding out;
    if (exponent > 255) {
        out.overflow = true;
        out.word = sign ? kDspMaxNegative : kDspMaxPositive;
    } else if (exponent < 1) {
        out.underflow = true;
    } else {
        out.word = sign | static_cast<uint32_t>(fraction) << 8 | static_cast<uint32_t>(exponent);
    }
    return out;
}

// Nearest word to `value` (ties away from zero in the fraction), computed
// with frexp and llround: the plain statement of the rounding, kept as the
// reference the bit-level version below is checked against.
DspRounding DoubleToDspWordByFrexp(double value);

// The same rounding done on the IEEE bits of the double: it is the hot path
// of every DAU result written to memory. Gives exactly what
// DoubleToDspWordByFrexp gives for every double (tests compare them on
// every word value, the halfway points between words and random patterns).
inline DspRounding DoubleToDspWord(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t biased = static_cast<uint32_t>(bits >> 52) & 0x7FF;
    const uint64_t fraction52 = bits & ((uint64_t{1} << 52) - 1);
    DspRounding out;
    if (biased == 0x7FF) return DoubleToDspWordByFrexp(value);  // infinities and NaNs
    // Zero and the host's subnormals: far below the smallest word.
    if (biased == 0) {
        out.underflow = fraction52 != 0;
        return out;
    }
    // A positive value is (1 + m) 2^k with m = fraction52 / 2^52, so the
    // word's fraction is m rounded to 23 bits. A negative value -(1 + m) 2^k
    // is (-2 + (1 - m)) 2^k, so the fraction is 1 - m rounded; when that
    // rounds up to 1 (m tiny, or m = 0) the mantissa is -2 one exponent
    // lower. Ties round up in both cases, as llround does on a positive
    // argument.
    constexpr uint64_t kHalf = uint64_t{1} << 28;  // half a unit of the 23-bit fraction
    int exponent = static_cast<int>(biased) - 1023 + 128;
    uint32_t sign = 0;
    uint64_t fraction = 0;
    if ((bits >> 63) == 0) {
        fraction = (fraction52 + kHalf) >> 29;
        if (fraction == (uint64_t{1} << 23)) {
            fraction = 0;
            ++exponent;
        }
    } else {
        sign = 0x80000000u;
        fraction = ((uint64_t{1} << 52) - fraction52 + kHalf) >> 29;
        if (fraction == (uint64_t{1} << 23)) {
            fraction = 0;
            --exponent;
        }
    }
    return PackDspWord(sign, fraction, exponent);
}

// Clamps an accumulator value into the word's exponent range, reporting
// overflow (saturated) and underflow (flushed to zero).
double ClampOutOfRange(double value, bool* overflow, bool* underflow);
inline double ClampToDspRange(double value, bool* overflow, bool* underflow) {
    constexpr double kMax = 0x1.fffffep127;  // the word 0x7FFFFFFF
    constexpr double kTiny = 0x1p-127;       // the smallest positive word
    const double magnitude = value < 0 ? -value : value;
    if (magnitude >= kTiny && magnitude <= kMax) return value;
    if (value == 0.0) return value;
    return ClampOutOfRange(value, overflow, underflow);
}

// Bit conversions between IEEE single and the DSP word, exact both ways for
// every normal value; no case other than the zero word is treated apart.
uint32_t IeeeBitsToDspWord(uint32_t ieee);
uint32_t DspWordToIeeeBits(uint32_t dsp);

}  // namespace talvor::board
