#pragma once
// The CAU's arithmetic and load/store value rules, shared by the general
// interpreter and the specialised handlers of the fast path so that both
// compute alike.
#include <array>
#include <cstdint>

#include "board/dsp_registers.h"
#include "isa/isa.h"

namespace talvor::board {

// Each byte value with its bits in reverse order.
inline constexpr std::array<uint8_t, 256> kReversedBytes = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned out = 0;
        for (unsigned bit = 0; bit < 8; ++bit) out |= ((value >> bit) & 1u) << (7 - bit);
        table[value] = static_cast<uint8_t>(out);
    }
    return table;
}();

// The low `bits` bits of value (1 to 32) in reverse order; the bits above
// them are ignored. Four table look-ups rather than a loop over the bits:
// bit-reversed addressing runs it on every step of a transform.
inline uint32_t ReverseBits(uint32_t value, unsigned bits) {
    const uint32_t reversed = uint32_t{kReversedBytes[value & 0xFF]} << 24 |
                              uint32_t{kReversedBytes[(value >> 8) & 0xFF]} << 16 |
                              uint32_t{kReversedBytes[(value >> 16) & 0xFF]} << 8 |
                              uint32_t{kReversedBytes[value >> 24]};
    return reversed >> (32 - bits);
}

struct AluOut {
    uint32_t value;
    bool n, z, v, c;
};

// The CAU's arithmetic on `bits`-wide operands (16 or 24). Subtraction
// leaves the borrow in C; logic operations clear V and C.
inline AluOut Alu(uint32_t op, uint32_t a, uint32_t b, unsigned bits) {
    const uint32_t mask = (1u << bits) - 1;
    const uint32_t sign = 1u << (bits - 1);
    a &= mask;
    b &= mask;
    uint32_t r = 0;
    bool v = false;
    bool c = false;
    auto add = [&](uint32_t x, uint32_t y) {
        const uint32_t sum = x + y;
        r = sum & mask;
        c = (sum >> bits) & 1;
        v = (~(x ^ y) & (x ^ r) & sign) != 0;
    };
    auto sub = [&](uint32_t x, uint32_t y) {
        r = (x - y) & mask;
        c = x < y;
        v = ((x ^ y) & (x ^ r) & sign) != 0;
    };
    switch (op) {
        case isa::kCauAdd:
            add(a, b);
            break;
        case isa::kCauTimesTwo:
            r = (b << 1) & mask;
            c = (b & sign) != 0;
            v = ((b ^ r) & sign) != 0;
            break;
        case isa::kCauReverseSubtract:
            sub(b, a);
            break;
        case isa::kCauHash: {
            const uint32_t sum = ReverseBits(a, bits) + ReverseBits(b, bits);
            r = ReverseBits(sum & mask, bits);
            c = (sum >> bits) & 1;
            break;
        }
        case isa::kCauSubtract:
        case isa::kCauCompare:
            sub(a, b);
            break;
        case isa::kCauNegate:
            sub(0, b);
            break;
        case isa::kCauAndNot:
            r = a & ~b & mask;
            break;
        case isa::kCauXor:
            r = a ^ b;
            break;
        case isa::kCauShiftRight3:  // rotate right
            r = (b >> 1) | ((b & 1) ? sign : 0);
            c = b & 1;
            break;
        case isa::kCauOr:
            r = a | b;
            break;
        case isa::kCauShiftLeft3:  // rotate left
            r = ((b << 1) & mask) | ((b & sign) ? 1 : 0);
            c = (b & sign) != 0;
            break;
        case isa::kCauShiftRight:  // logical
            r = b >> 1;
            c = b & 1;
            break;
        case isa::kCauHalve:  // arithmetic
            r = (b >> 1) | (b & sign);
            c = b & 1;
            break;
        case isa::kCauAnd:
        case isa::kCauTest:
            r = a & b;
            break;
        default:
            break;
    }
    return AluOut{r, (r & sign) != 0, r == 0, v, c};
}

inline bool IsLogic(uint32_t op) {
    return op == isa::kCauAndNot || op == isa::kCauXor || op == isa::kCauOr || op == isa::kCauAnd ||
           op == isa::kCauTest || op == isa::kCauHash;
}

inline uint32_t BytesOfSize(uint32_t size_code) {
    return size_code == 3 ? 4 : size_code == 2 ? 2 : 1;
}

// A register's new value after a load of `raw` with the size code: the high
// byte form fills bits 15..8, bytes and halves are sign-extended, long
// words give their low 24 bits.
inline uint32_t LoadedValue(uint32_t raw, uint32_t size_code, uint32_t old) {
    switch (size_code) {
        case 0:
            return (old & ~0xFF00u) | (raw & 0xFF) << 8;
        case 1:
            return SignExtend8(raw);
        case 2:
            return SignExtend16(raw);
        default:
            return raw & kAddress24;
    }
}

// The bytes a store of register value `value` writes.
inline uint32_t StoredValue(uint32_t value, uint32_t size_code) {
    switch (size_code) {
        case 0:
            return (value >> 8) & 0xFF;
        case 1:
            return value & 0xFF;
        case 2:
            return value & 0xFFFF;
        default:
            return SignExtend24To32(value);
    }
}

}  // namespace talvor::board
