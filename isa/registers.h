// CAU register numbers (r1..r22, as written in source) and their 5-bit codes
// in the instruction word: r1..r14 are 1..14, r15..r19 are 17..21, r20 is 24,
// r21 is 25, r22 is 29. Code 15 is "pc" where a base register is read, and
// code 0 is "no base register" where a base is optional.
#pragma once

#include <array>
#include <cstdint>

#include "isa/names.h"

namespace talvor::isa {

inline constexpr int kFirstCauRegister = 1;
inline constexpr int kLastCauRegister = 22;
inline constexpr uint32_t kNoBaseCode = 0;
inline constexpr uint32_t kPcCode = 15;
inline constexpr int kNoCode = -1;

// Code of register rN, indexed by N (index 0 unused).
inline constexpr std::array<int8_t, 23> kCauRegisterCodeOfNumber = {
    kNoCode, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21, 24, 25, 29,
};

// Code of register r`number`, or kNoCode when there is no such register.
constexpr int CauRegisterCode(int number) {
    return number >= kFirstCauRegister && number <= kLastCauRegister
               ? kCauRegisterCodeOfNumber[static_cast<std::size_t>(number)]
               : kNoCode;
}

// Register number N of code `code` (rN), or 0 when the code is no register.
constexpr int CauRegisterNumber(uint32_t code) {
    for (int n = kFirstCauRegister; n <= kLastCauRegister; ++n) {
        if (static_cast<uint32_t>(kCauRegisterCodeOfNumber[static_cast<std::size_t>(n)]) == code) {
            return n;
        }
    }
    return 0;
}

// Name of a CAU register code ("r1".."r22"), or kInvalid.
constexpr Name CauRegisterName(uint32_t code) {
    return Lookup(kCauRegisterNames, code);
}

// Name of a base register code: "pc" for 15, else as CauRegisterName. Callers
// that allow "no base" test for kNoBaseCode first.
constexpr Name BaseRegisterName(uint32_t code) {
    return code == kPcCode ? "pc" : CauRegisterName(code);
}

// DAU pointer registers are r1..r14 with their own numbers as codes; DAU
// increment registers r15..r19 are codes 1..5 of the increment field.
inline constexpr int kFirstDauPointer = 1;
inline constexpr int kLastDauPointer = 14;
inline constexpr int kFirstDauIncrementRegister = 15;
inline constexpr int kLastDauIncrementRegister = 19;

constexpr int DauPointerCode(int number) {
    return number >= kFirstDauPointer && number <= kLastDauPointer ? number : kNoCode;
}
constexpr int DauIncrementRegisterCode(int number) {
    return number >= kFirstDauIncrementRegister && number <= kLastDauIncrementRegister
               ? number - kFirstDauIncrementRegister + 1
               : kNoCode;
}

}  // namespace talvor::isa
