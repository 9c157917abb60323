#pragma once
// 8-bit mu-law companding of 16-bit linear samples, the conversion the DAU's
// "ic" (input) and "oc" (output) special functions apply.
#include <cstdint>

namespace talvor::board {

inline uint8_t MuLawEncode(int sample) {
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    int sign = 0;
    if (sample < 0) {
        sign = 0x80;
        sample = -sample;
    }
    if (sample > kClip) sample = kClip;
    sample += kBias;
    int exponent = 7;
    for (int mask = 0x4000; (sample & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
    const int mantissa = (sample >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | exponent << 4 | mantissa));
}

inline int MuLawDecode(uint8_t code) {
    constexpr int kBias = 0x84;
    code = static_cast<uint8_t>(~code);
    const int exponent = (code >> 4) & 7;
    const int mantissa = code & 0x0F;
    const int sample = (((mantissa << 3) + kBias) << exponent) - kBias;
    return (code & 0x80) ? -sample : sample;
}

}  // namespace talvor::board
