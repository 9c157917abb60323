#pragma once
// A DAU word's fields, decoded and checked once. Internal to the core.
#include <cstdint>

#include "isa/isa.h"

namespace talvor::board {

struct OperandCode {
    uint32_t pointer;
    uint32_t increment;
};

// Remembered by the word's value (the general path's cache) or beside a
// decoded entry (the fast path's table, a block), so it can never go stale.
struct DauDecoded {
    uint32_t word = 0;
    bool filled = false;
    bool valid = false;
    isa::Format format = isa::Format::kNone;
    uint32_t m = 0, n = 0;
    bool negate = false, minus = false, z_reverse = false, uses_x = false, z_none = false;
    OperandCode x{}, y{}, z{};
};

}  // namespace talvor::board
