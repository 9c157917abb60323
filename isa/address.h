// The 24-bit address (or immediate) split used by G 40 to 63: value bits
// 23..16 sit in word bits 28..21, value bits 15..0 in word bits 15..0.
#pragma once

#include <cstdint>

#include "isa/fields.h"

namespace talvor::isa {

inline constexpr Field kAddressHigh = Bits(28, 21);  // value bits 23..16
inline constexpr Field kAddressLow = Bits(15, 0);    // value bits 15..0
inline constexpr uint32_t kAddress24Mask = 0xFFFFFF;

// The 24-bit value carried by `word`.
constexpr uint32_t GetAddress24(uint32_t word) {
    return (kAddressHigh.Get(word) << 16) | kAddressLow.Get(word);
}

// The word bits that carry the 24-bit `value` (bits above 23 are dropped).
constexpr uint32_t PutAddress24(uint32_t value) {
    return kAddressHigh.Put(value >> 16) | kAddressLow.Put(value);
}

}  // namespace talvor::isa
