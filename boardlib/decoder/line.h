// Building one decoded line: sub-operand texts in per-call scratch storage,
// and the template filler that joins them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "isa/names.h"

namespace talvor::decoder::detail {

using isa::IsInvalid;
using isa::kInvalid;
using isa::Name;

// Room for any line the templates can produce, with margin.
inline constexpr std::size_t kLineCapacity = 128;

struct Line {
    char text[kLineCapacity];  // NUL-terminated; set by DecodeLine
    std::size_t length;
};

// Storage for the sub-operand texts of one call. Builders return kInvalid
// when a part is invalid, so invalidity flows through to the filler.
class Scratch {
  public:
    // "0x" and `digits` upper-case hexadecimal digits of `value`.
    Name Hex(uint32_t value, int digits);
    // The parts joined, or kInvalid if any part is.
    Name Concat(std::initializer_list<Name> parts);

  private:
    char* Reserve(std::size_t size);

    char pool_[512];
    std::size_t used_ = 0;
};

// Fills `line` from `pattern`: each "%" is replaced by the next operand,
// copied verbatim. If an operand the filler reaches is invalid, the line is
// empty.
void Fill(Line& line, const char* pattern, std::initializer_list<Name> operands);

}  // namespace talvor::decoder::detail
