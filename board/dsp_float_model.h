#pragma once
// The DSP's 32-bit float word as the DAU model computes with it: sign in bit
// 31, a 23-bit fraction of a two's-complement mantissa in bits 30..8 and an
// exponent with bias 128 in bits 7..0. Accumulators hold host doubles; these
// functions move values between the two.
#include <cstdint>

namespace talvor::board {

// Largest and smallest finite magnitudes of the word (both signs).
inline constexpr uint32_t kDspMaxPositive = 0x7FFFFFFFu;  // (2 - 2^-23) * 2^127
inline constexpr uint32_t kDspMaxNegative = 0x800000FFu;  // -2 * 2^127

// Value of a word. An exponent field of 0 is zero, whatever the fraction.
double DspWordToDouble(uint32_t word);

struct DspRounding {
    uint32_t word = 0;
    bool overflow = false;   // saturated to the largest magnitude
    bool underflow = false;  // too small: flushed to zero
};

// Nearest word to `value` (ties away from zero in the fraction).
DspRounding DoubleToDspWord(double value);

// Clamps an accumulator value into the word's exponent range, reporting
// overflow (saturated) and underflow (flushed to zero).
double ClampToDspRange(double value, bool* overflow, bool* underflow);

// Bit conversions between IEEE single and the DSP word, exact both ways for
// every normal value; no case other than the zero word is treated apart.
uint32_t IeeeBitsToDspWord(uint32_t ieee);
uint32_t DspWordToIeeeBits(uint32_t dsp);

}  // namespace talvor::board
