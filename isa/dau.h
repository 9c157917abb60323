// DAU (data arithmetic unit) codes: multiplicand, operand pointer and
// increment codes, form base words and special functions.
#pragma once

#include <cstdint>

#include "isa/fields.h"
#include "isa/formats.h"

namespace talvor::isa {

// Multiplicand M (bits 28..26): 0..3 are a0..a3.
inline constexpr uint32_t kMultiplicandZero = 4;   // the constant 0.0
inline constexpr uint32_t kMultiplicandOne = 5;    // the constant 1.0
inline constexpr uint32_t kMultiplicandFormD = 6;  // form A base with M = 6 is form D

// Operand pointer field rP (X, Y, Z): 1..14 are r1..r14.
inline constexpr uint32_t kDauPointerRegisterOperand = 0;  // operand is a register
inline constexpr uint32_t kDauPointerSameAsPrevious = 15;  // Y: X's pointer; Z: Y's (or X's)

// Operand increment field rI of a memory operand: 1..5 are "++r15".."++r19".
inline constexpr uint32_t kDauIncrementNone = 0;
inline constexpr uint32_t kDauIncrementDecrement = 6;  // "--"
inline constexpr uint32_t kDauIncrementStep = 7;       // "++"

// rI codes of register operands (rP = 0): X/Y 0..3 are a0..a3.
inline constexpr uint32_t kDauSourceIbuf = 4;
inline constexpr uint32_t kDauResultObuf = 5;
inline constexpr uint32_t kDauResultPdr = 6;
inline constexpr uint32_t kDauResultNone = 7;  // no Z write

// Base words of the forms; OR in M (forms A, B, C) or the function code.
inline constexpr uint32_t kDauFormABase = GroupBits(group::kDauA);                    // 0x20000000
inline constexpr uint32_t kDauFormBBase = GroupBits(group::kDauB);                    // 0x40000000
inline constexpr uint32_t kDauFormCBase = GroupBits(group::kDauC);                    // 0x60000000
inline constexpr uint32_t kDauFormDBase = kDauFormABase | dau::kMultiplicand.Put(6);  // G 14
inline constexpr uint32_t kDauSpecialBase = GroupBits(group::kDauSpecial);            // 0x78000000

// Special function codes (bits 26..23), the names of kSpecialFunctionNames.
enum SpecialFunction : uint32_t {
    kFunctionIc = 0,
    kFunctionOc = 1,
    kFunctionFloat = 2,
    kFunctionInt = 3,
    kFunctionRound = 4,
    kFunctionIfalt = 5,
    kFunctionIfaeq = 6,
    kFunctionIfagt = 7,
    kFunctionFloat24 = 10,
    kFunctionInt24 = 11,
    kFunctionIeee = 12,
    kFunctionDsp = 13,
    kFunctionSeed = 14,
};

}  // namespace talvor::isa
