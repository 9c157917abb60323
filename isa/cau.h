// CAU (control arithmetic unit) codes: arithmetic operations with their
// operator texts and operand shapes, load/store size codes and I/O registers.
#pragma once

#include <array>
#include <cstdint>

#include "isa/names.h"

namespace talvor::isa {

// CAU operation codes, bits 24..21 of G 6 and 38.
enum CauOperation : uint32_t {
    kCauAdd = 0,              // rS1 + rS2
    kCauTimesTwo = 1,         // rS2 * 2
    kCauReverseSubtract = 2,  // rS2 - rS1 (immediate form: N16 - rD)
    kCauHash = 3,             // rS1 # rS2
    kCauSubtract = 4,         // rS1 - rS2
    kCauNegate = 5,           // - rS2
    kCauAndNot = 6,           // rS1 &~ rS2
    kCauCompare = 7,          // rD - rS2, no result
    kCauXor = 8,              // rS1 ^ rS2
    kCauShiftRight3 = 9,      // rS2 >>> 1
    kCauOr = 10,              // rS1 | rS2
    kCauShiftLeft3 = 11,      // rS2 <<< 1
    kCauShiftRight = 12,      // rS2 >> 1
    kCauHalve = 13,           // rS2 / 2
    kCauAnd = 14,             // rS1 & rS2
    kCauTest = 15,            // rD & rS2, no result
};

// How an operation's line is laid out ("rD" includes the "e" suffix).
enum class CauShape : uint8_t {
    kInvalid,             // no such operation in this form
    kBinary,              // register: rD = rS1 op rS2
    kReversed,            // register: rD = rS2 op rS1; immediate: rD = N16 op rD
    kOperandOperator,     // register: rD = rS2 op      (op text holds its constant)
    kOperatorOperand,     // register: rD = op rS2
    kNoAssignment,        // rD op rS2 / rD op N16 (compare, test)
    kCompoundAssignment,  // immediate: rD op= N16
};

struct CauOperationInfo {
    Name text;  // operator text as printed
    CauShape shape;
};

// Register form (bit 25 clear), by operation code. The move "rD = rS" and the
// steps "rD++", "rD--" are recognised before this table (see isa/fields.h).
inline constexpr std::array<CauOperationInfo, 16> kCauRegisterOperations = {{
    {"+", CauShape::kBinary},
    {"* 2", CauShape::kOperandOperator},
    {"-", CauShape::kReversed},
    {"#", CauShape::kBinary},
    {"-", CauShape::kBinary},
    {"-", CauShape::kOperatorOperand},
    {"&~", CauShape::kBinary},
    {"-", CauShape::kNoAssignment},
    {"^", CauShape::kBinary},
    {">>> 1", CauShape::kOperandOperator},
    {"|", CauShape::kBinary},
    {"<<< 1", CauShape::kOperandOperator},
    {">> 1", CauShape::kOperandOperator},
    {"/ 2", CauShape::kOperandOperator},
    {"&", CauShape::kBinary},
    {"&", CauShape::kNoAssignment},
}};

// Immediate form (bit 25 set), by operation code. Additions of an immediate
// are G 5 and G 37, so code 0 and the one-operand codes have no immediate form.
inline constexpr std::array<CauOperationInfo, 16> kCauImmediateOperations = {{
    {kInvalid, CauShape::kInvalid},
    {kInvalid, CauShape::kInvalid},
    {"-", CauShape::kReversed},
    {"#", CauShape::kCompoundAssignment},
    {"-", CauShape::kCompoundAssignment},
    {kInvalid, CauShape::kInvalid},
    {"&~", CauShape::kCompoundAssignment},
    {"-", CauShape::kNoAssignment},
    {"^", CauShape::kCompoundAssignment},
    {kInvalid, CauShape::kInvalid},
    {"|", CauShape::kCompoundAssignment},
    {kInvalid, CauShape::kInvalid},
    {kInvalid, CauShape::kInvalid},
    {kInvalid, CauShape::kInvalid},
    {"&", CauShape::kCompoundAssignment},
    {"&", CauShape::kNoAssignment},
}};

// Load/store size codes (bits 23..22) as the assembler writes them. The
// decoder prints them with the letters of kSizeSuffixNames.
inline constexpr uint32_t kSizeByte = 1;     // ".b"
inline constexpr uint32_t kSizeWord = 2;     // ".w"
inline constexpr uint32_t kSizeLong = 3;     // ".l"
inline constexpr uint32_t kSizeDefault = 3;  // no suffix, except with an I/O register

// I/O register codes (5 bits), the names of kIoRegisterNames.
enum IoRegister : uint32_t {
    kIoIbuf = 4,
    kIoObuf = 5,
    kIoPdr = 6,
    kIoPiop = 14,
    kIoPdr2 = 20,
    kIoPir = 22,
    kIoPcw = 30,
};

struct IoRegisterInfo {
    uint32_t code;
    uint32_t default_size;  // size code of a transfer without suffix
    bool destination;       // may be written ("ioreg = ...")
    bool source;            // may be read ("... = ioreg")
};

inline constexpr std::array<IoRegisterInfo, 7> kIoRegisters = {{
    {kIoIbuf, 3, false, true},
    {kIoObuf, 3, true, false},
    {kIoPdr, 2, true, true},
    {kIoPiop, 1, true, true},
    {kIoPdr2, 2, true, true},
    {kIoPir, 2, true, true},
    {kIoPcw, 2, true, true},
}};

// Information on I/O register `code`, or nullptr when the code is none.
constexpr const IoRegisterInfo* FindIoRegister(uint32_t code) {
    for (const IoRegisterInfo& info : kIoRegisters) {
        if (info.code == code) return &info;
    }
    return nullptr;
}

}  // namespace talvor::isa
