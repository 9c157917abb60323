// Group-to-format dispatch: bits 31..26 of a word (the group G) select how
// the rest of the word is read.
#pragma once

#include <array>
#include <cstdint>

#include "isa/fields.h"

namespace talvor::isa {

enum class Format : uint8_t {
    kNone,             // G 2, 32, 33, 34, 36, 39: no instruction (empty text)
    kBranch,           // G 0, 1: conditional branch, return, ireturn, nop
    kDecrementBranch,  // G 3
    kCall16,           // G 4: call, 16-bit target
    kLoad16,           // G 5: 16-bit register load, add immediate, ioc, dauc
    kCauArithmetic,    // G 6 and 38 (38 adds the "e" suffix)
    kCauLoadStore,     // G 7
    kDauA,             // G 8 to 13, 15 (M = G - 8)
    kDauD,             // G 14: tap update plus add
    kDauB,             // G 16 to 23: tap update and multiply (M = G - 16)
    kDauC,             // G 24 to 29 (M = G - 24)
    kDauSpecial,       // G 30, 31: special function
    kDoLoop,           // G 35
    kAddImmediate24,   // G 37
    kGoto24,           // G 40 to 47
    kLoad24,           // G 48 to 55
    kCall24,           // G 56 to 63
};

// Format of each group 0..63.
inline constexpr std::array<Format, 64> kFormatOfGroup = [] {
    std::array<Format, 64> table{};
    table.fill(Format::kNone);
    table[0] = table[1] = Format::kBranch;
    table[3] = Format::kDecrementBranch;
    table[4] = Format::kCall16;
    table[5] = Format::kLoad16;
    table[6] = table[38] = Format::kCauArithmetic;
    table[7] = Format::kCauLoadStore;
    for (int g = 8; g <= 15; ++g) table[g] = Format::kDauA;
    table[14] = Format::kDauD;
    for (int g = 16; g <= 23; ++g) table[g] = Format::kDauB;
    for (int g = 24; g <= 29; ++g) table[g] = Format::kDauC;
    table[30] = table[31] = Format::kDauSpecial;
    table[35] = Format::kDoLoop;
    table[37] = Format::kAddImmediate24;
    for (int g = 40; g <= 47; ++g) table[g] = Format::kGoto24;
    for (int g = 48; g <= 55; ++g) table[g] = Format::kLoad24;
    for (int g = 56; g <= 63; ++g) table[g] = Format::kCall24;
    return table;
}();

constexpr uint32_t GroupOf(uint32_t word) {
    return common::kGroup.Get(word);
}
constexpr Format FormatOf(uint32_t word) {
    return kFormatOfGroup[GroupOf(word)];
}
// The word bits of group `g` (the "base" word of a format).
constexpr uint32_t GroupBits(uint32_t g) {
    return common::kGroup.Put(g);
}

// Groups and base words the encoders start from.
namespace group {
inline constexpr uint32_t kBranch = 0;  // and 1, by the top condition bit
inline constexpr uint32_t kDecrementBranch = 3;
inline constexpr uint32_t kCall16 = 4;
inline constexpr uint32_t kLoad16 = 5;
inline constexpr uint32_t kCauArithmetic = 6;
inline constexpr uint32_t kCauLoadStore = 7;
inline constexpr uint32_t kDauA = 8;         // + M (0 to 5)
inline constexpr uint32_t kDauD = 14;        // form A with M = 6
inline constexpr uint32_t kDauB = 16;        // + M (0 to 4)
inline constexpr uint32_t kDauC = 24;        // + M (0 to 4)
inline constexpr uint32_t kDauSpecial = 30;  // + top bit of the function code
inline constexpr uint32_t kDoLoop = 35;
inline constexpr uint32_t kAddImmediate24 = 37;
inline constexpr uint32_t kCauArithmeticE = 38;  // G 6 with bit 31 set
inline constexpr uint32_t kGoto24 = 40;          // + address bits 23..21
inline constexpr uint32_t kLoad24 = 48;          // + value bits 23..21
inline constexpr uint32_t kCall24 = 56;          // + address bits 23..21
}  // namespace group

}  // namespace talvor::isa
