#pragma once
// The DSP's 32-bit float word as the DAU model computes with it: sign in bit
// 31, a 23-bit fraction of a two's-complement mantissa in bits 30..8 and an
// exponent with bias 128 in bits 7..0. Accumulators hold host doubles; these
// functions move values between the two.
#include <array>
#include <cstddef>
#include <cstdint>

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
    const int32_t fraction = static_cast<int32_t>((word >> 8) & 0x7FFFFF);
    const int32_t mantissa = (word & 0x80000000u) ? fraction - (1 << 24) : fraction + (1 << 23);
    return static_cast<double>(mantissa) * kDspExponentScale[word & 0xFF];
}

struct DspRounding {
    uint32_t word = 0;
    bool overflow = false;   // saturated to the largest magnitude
    bool underflow = false;  // too small: flushed to zero
};

// Nearest word to `value` (ties away from zero in the fraction).
DspRounding DoubleToDspWord(double value);

// Clamps an accumulator value into the word's exponent range, reporting
// overflow (saturated) and underflow (flushed to zero).
double ClampOutOfRange(double value, bool* overflow, bool* underflow);
inline double ClampToDspRange(double value, bool* overflow, bool* underflow) {
    constexpr double kMax = 0x1.fffffep127;  // the word 0x7FFFFFFF
    constexpr double kTiny = 0x1p-127;       // the smallest positive word
    if (value >= kTiny && value <= kMax) return value;
    if (value <= -kTiny && value >= -kMax) return value;
    if (value == 0.0) return value;
    return ClampOutOfRange(value, overflow, underflow);
}

// Bit conversions between IEEE single and the DSP word, exact both ways for
// every normal value; no case other than the zero word is treated apart.
uint32_t IeeeBitsToDspWord(uint32_t ieee);
uint32_t DspWordToIeeeBits(uint32_t dsp);

}  // namespace talvor::board
