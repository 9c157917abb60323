#pragma once
// Register-code helpers shared by the core's source files.
#include <cstdint>

#include "isa/registers.h"

namespace talvor::board {

inline constexpr uint32_t kAddress24 = 0xFFFFFF;
inline constexpr uint32_t kSign24 = 0x800000;
// Code 30 of the base field ("ireturn") names the interrupt return address.
inline constexpr uint32_t kInterruptReturnCode = 30;

constexpr bool IsCauRegister(uint32_t code) {
    return !isa::IsInvalid(isa::CauRegisterName(code));
}
constexpr uint32_t SignExtend16(uint32_t value) {
    return (value & 0x8000) ? (value | 0xFF0000) : (value & 0xFFFF);
}
constexpr uint32_t SignExtend8(uint32_t value) {
    return (value & 0x80) ? (value | 0xFFFF00) : (value & 0xFF);
}
constexpr uint32_t SignExtend24To32(uint32_t value) {
    return (value & kSign24) ? (value | 0xFF000000u) : (value & kAddress24);
}

}  // namespace talvor::board
