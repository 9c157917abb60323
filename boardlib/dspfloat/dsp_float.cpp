// Exact bit conversions between IEEE single and the DSP's float word. Both
// carry 23 fraction bits; the DSP keeps a two's-complement mantissa and a
// bias of 128 with the exponent in the low byte.
#include "talvor.h"

namespace {

constexpr uint32_t kFraction = 0x7FFFFFu;
constexpr uint32_t kFractionRange = 0x800000u;

}  // namespace

extern "C" uint32_t* TALVOR_IeeeToDspf(uint32_t* word) {
    const uint32_t w = *word;
    if (w == 0) return word;
    const uint32_t s = w >> 31;
    const uint32_t exponent = (w >> 23) & 0xFFu;
    const uint32_t m = w & kFraction;
    uint32_t e = exponent < 255 ? exponent + 1 : 255;
    uint32_t f = m;
    if (s == 1) {
        if (m != 0) {
            f = (kFractionRange - m) & kFraction;
        } else {
            // -2^k has the mantissa -2, one exponent step below +2^k's 1.
            f = 0;
            e -= 1;
        }
    }
    *word = (s << 31) | (f << 8) | e;
    return word;
}

extern "C" uint32_t* TALVOR_DspfToIeee(uint32_t* word) {
    const uint32_t w = *word;
    if (w == 0) return word;
    const uint32_t s = w >> 31;
    const uint32_t f = (w >> 8) & kFraction;
    const uint32_t e = w & 0xFFu;
    uint32_t exponent = e > 0 ? e - 1 : 0;
    uint32_t m = f;
    if (s == 1) {
        if (f != 0) {
            m = (kFractionRange - f) & kFraction;
        } else {
            m = 0;
            exponent += 1;
        }
    }
    *word = (s << 31) | (exponent << 23) | m;
    return word;
}
