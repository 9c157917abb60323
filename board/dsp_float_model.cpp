/*
 * Converts between host doubles and the DSP's 32-bit float word. DoubleToDspWordByFrexp rounds a
 * double to its nearest word with frexp and llround. PackDspWord then saturates or flushes an
 * exponent that is out of range. ClampOutOfRange handles the accumulator values that
 * ClampToDspRange finds outside the word's range. The two bit functions map IEEE single bits to
 * DSP words and back, field by field.
 */
#include "board/dsp_float_model.h"

#include <cmath>

namespace talvor::board {
namespace {
constexpr double kFractionScale = 8388608.0;  // 2^23
constexpr uint32_t kFractionModulus = 1u << 23;
}  // namespace

DspRounding DoubleToDspWordByFrexp(double value) {
    DspRounding out;
    // Zero and NaN both give the zero word, with neither flag set.
    if (value == 0.0 || std::isnan(value)) return out;
    if (std::isinf(value)) {
        out.overflow = true;
        out.word = value > 0 ? kDspMaxPositive : kDspMaxNegative;
        return out;
    }
    int exp2 = 0;
    double m = std::frexp(value, &exp2);  // value = m * 2^exp2, 0.5 <= |m| < 1
    double mantissa = 2.0 * m;            // 1 <= |mantissa| < 2
    // With the mantissa in [1, 2), the value is mantissa * 2^(exp2 - 1), plus the bias 128: 1.0
    // gives frexp 0.5 and exp2 1, so exponent 128 and the word 0x00000080.
    int exponent = exp2 - 1 + 128;
    uint32_t sign = 0;
    int64_t fraction = 0;
    if (value > 0) {
        fraction = std::llround((mantissa - 1.0) * kFractionScale);
        if (fraction == kFractionModulus) {
            fraction = 0;
            ++exponent;
        }
    } else {
        sign = 0x80000000u;
        // Negative mantissas lie in [-2, -1): -1 * 2^k is -2 * 2^(k-1).
        if (mantissa == -1.0) {
            mantissa = -2.0;
            --exponent;
        }
        fraction = std::llround((mantissa + 2.0) * kFractionScale);
        // A fraction of 2^23 means the mantissa rounded to -1, which is -2 one exponent lower.
        if (fraction == kFractionModulus) {
            fraction = 0;
            --exponent;
        }
    }
    return PackDspWord(sign, static_cast<uint64_t>(fraction), exponent);
}

double ClampOutOfRange(double value, bool* overflow, bool* underflow) {
    constexpr double kMax = 0x1.fffffep127;  // the word 0x7FFFFFFF
    constexpr double kMin = -0x1p128;        // the word 0x800000FF
    constexpr double kTiny = 0x1p-127;       // the smallest positive word
    // NaN saturates to the largest positive word and counts as overflow.
    if (std::isnan(value)) {
        *overflow = true;
        return kMax;
    }
    if (value > kMax) {
        *overflow = true;
        return kMax;
    }
    if (value < kMin) {
        *overflow = true;
        return kMin;
    }
    if (value != 0.0 && std::fabs(value) < kTiny) {
        *underflow = true;
        return 0.0;
    }
    return value;
}

uint32_t IeeeBitsToDspWord(uint32_t ieee) {
    if (ieee == 0) return 0;
    uint32_t s = ieee >> 31;
    uint32_t e = (ieee >> 23) & 0xFF;
    uint32_t m = ieee & 0x7FFFFF;
    // IEEE's bias is 127 and the word's is 128, so e grows by one; 255 stays 255.
    e = e < 255 ? e + 1 : 255;
    uint32_t f = m;
    if (s != 0) {
        if (m != 0) {
            // -(1 + m/2^23) is -2 + (2^23 - m)/2^23, so f is 2^23 - m.
            f = (kFractionModulus - m) % kFractionModulus;
        } else {
            f = 0;
            // IEEE -1.0 (0xBF800000) gives e 128, then 127: the word 0x8000007F.
            e = (e - 1) & 0xFF;
        }
    }
    return s << 31 | f << 8 | e;
}

uint32_t DspWordToIeeeBits(uint32_t dsp) {
    if (dsp == 0) return 0;
    uint32_t s = dsp >> 31;
    uint32_t f = (dsp >> 8) & 0x7FFFFF;
    uint32_t e = dsp & 0xFF;
    e = e > 0 ? e - 1 : 0;
    uint32_t m = f;
    if (s != 0) {
        if (f != 0) {
            m = (kFractionModulus - f) % kFractionModulus;
        } else {
            m = 0;
            e = (e + 1) & 0xFF;
        }
    }
    return s << 31 | e << 23 | m;
}

}  // namespace talvor::board
