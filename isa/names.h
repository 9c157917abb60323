// Name tables of the instruction word: the texts the decoder prints and the
// assembler reads for each field code. A code without a name maps to the
// invalid marker kInvalid, which is recognised by identity (IsInvalid), never
// by comparing text: several valid entries are the empty text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talvor::isa {

using Name = const char*;
inline constexpr Name kInvalid = nullptr;
constexpr bool IsInvalid(Name name) {
    return name == kInvalid;
}

template <std::size_t N>
using NameTable = std::array<Name, N>;

// CAU registers, 5-bit code. In base fields code 15 reads "pc" (see
// BaseRegisterName in isa/registers.h); here it is invalid.
inline constexpr NameTable<32> kCauRegisterNames = {
    kInvalid, "r1",  "r2",     "r3",     "r4",     "r5",  "r6",     "r7",
    "r8",     "r9",  "r10",    "r11",    "r12",    "r13", "r14",    kInvalid,
    kInvalid, "r15", "r16",    "r17",    "r18",    "r19", kInvalid, kInvalid,
    "r20",    "r21", kInvalid, kInvalid, kInvalid, "r22", kInvalid, kInvalid,
};

// I/O registers, 5-bit code.
inline constexpr NameTable<32> kIoRegisterNames = [] {
    NameTable<32> t{};
    t.fill(kInvalid);
    t[4] = "ibuf";
    t[5] = "obuf";
    t[6] = "pdr";
    t[14] = "piop";
    t[20] = "pdr2";
    t[22] = "pir";
    t[30] = "pcw";
    return t;
}();

// Conditions, 6-bit code. The CAU condition prefix reaches codes 0..15 only.
inline constexpr NameTable<64> kConditionNames = {
    kInvalid, kInvalid, "pl",     "mi",     "ne",       "eq",       "vc",       "vs",
    "cc",     "cs",     "ge",     "lt",     "gt",       "le",       "hi",       "ls",
    "auc",    "aus",    "age",    "alt",    "ane",      "aeq",      "avc",      "avs",
    "agt",    "ale",    kInvalid, kInvalid, kInvalid,   kInvalid,   kInvalid,   kInvalid,
    "ibe",    "ibf",    "obf",    "obe",    "pde",      "pdf",      "pie",      "pif",
    "syc",    "sys",    "fbc",    "fbs",    "ireq1_lo", "ireq1_hi", "ireq2_lo", "ireq2_hi",
    kInvalid, kInvalid, kInvalid, kInvalid, kInvalid,   kInvalid,   kInvalid,   kInvalid,
    kInvalid, kInvalid, kInvalid, kInvalid, kInvalid,   kInvalid,   kInvalid,   kInvalid,
};

// DAU accumulators aN, 2-bit code.
inline constexpr NameTable<4> kAccumulatorNames = {"a0", "a1", "a2", "a3"};

// DAU multiplicand M, 3-bit code: an accumulator or a constant. Code 6 marks
// form D by its group and is not a multiplicand.
inline constexpr NameTable<8> kMultiplicandNames = {"a0",  "a1",  "a2",     "a3",
                                                    "0.0", "1.0", kInvalid, kInvalid};

// DAU pointer registers rP, 4-bit code. Codes 0 (register operand) and 15
// (pointer of the previous operand) are rules of the operand, not names.
inline constexpr NameTable<16> kDauPointerNames = {
    kInvalid, "r1", "r2",  "r3",  "r4",  "r5",  "r6",  "r7",
    "r8",     "r9", "r10", "r11", "r12", "r13", "r14", kInvalid,
};

// DAU increments rI of a memory operand, 3-bit code; 0 is no increment.
inline constexpr NameTable<8> kDauIncrementNames = {"",      "++r15", "++r16", "++r17",
                                                    "++r18", "++r19", "--",    "++"};

// DAU X or Y operand that is a register (rP code 0), by its rI code.
inline constexpr NameTable<8> kDauSourceRegisterNames = {"a0",   "a1",     "a2",     "a3",
                                                         "ibuf", kInvalid, kInvalid, kInvalid};

// DAU Z operand that is a register (rP code 0), by its rI code, as the
// decoder prints it (with the assignment). Code 7 is no Z write at all.
inline constexpr NameTable<8> kDauResultRegisterNames = {kInvalid, kInvalid,  kInvalid, kInvalid,
                                                         kInvalid, "obuf = ", "pdr = ", ""};

// DAU special functions, 4-bit code.
inline constexpr NameTable<16> kSpecialFunctionNames = {
    "ic",     "oc",     "float",   "int",   "round", "ifalt", "ifaeq", "ifagt",
    kInvalid, kInvalid, "float24", "int24", "ieee",  "dsp",   "seed",  kInvalid,
};

// Load/store size suffix letters as the decoder prints them, by 2-bit size
// code. (The assembler's ".b", ".w", ".l" codes are in isa/cau.h.)
inline constexpr NameTable<4> kSizeSuffixNames = {"h", "l", "", "e"};

// The name of `code` in `table`, or kInvalid when the code has none or is
// out of range.
template <std::size_t N>
constexpr Name Lookup(const NameTable<N>& table, uint32_t code) {
    return code < N ? table[code] : kInvalid;
}

// The code whose name is `name`, or -1. Invalid entries never match.
template <std::size_t N>
constexpr int FindCode(const NameTable<N>& table, std::string_view name) {
    for (std::size_t code = 0; code < N; ++code) {
        if (!IsInvalid(table[code]) && name == table[code]) return static_cast<int>(code);
    }
    return -1;
}

}  // namespace talvor::isa
