#pragma once
// What every routine file shares: operand sizes and block words from
// counts, and a refusal with its reason.
#include <cstdint>
#include <string>

#include "mathlib/dsp_call.h"

namespace talvor::calvix {

// Bytes of count elements of size bytes; a count below 1 places nothing.
// Counts are admitted (not negative, fitting DSP memory) before they are
// placed, so the sizes fit 32 bits.
inline uint64_t Need(int64_t count, uint32_t size) {
    return count > 0 ? static_cast<uint64_t>(count) * size : 0;
}
inline uint32_t Bytes(int64_t count, uint32_t size) {
    return static_cast<uint32_t>(Need(count, size));
}

inline uint32_t Word(int64_t value) {
    return static_cast<uint32_t>(value);
}

inline int64_t Product(int a, int b) {
    return static_cast<int64_t>(a) * b;
}

// A call refused before it touched the board: 0, with the reason.
inline int Refuse(const char* routine, const std::string& why) {
    SetError(std::string(routine) + ": " + why);
    return 0;
}

}  // namespace talvor::calvix
