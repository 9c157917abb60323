// Floating-point (DAU) statements: one word of the forms A, B, C, D or
// special, from "aN = ..." with an optional result operand Z written in
// front ("obuf =", "pdr =", "*rP... =").
#pragma once

#include <cstdint>

#include "assembler/context.h"
#include "assembler/operands.h"

namespace talvor::assembler {

// The result operand written before "aN =".
struct DauResult {
    enum class Kind { kNone, kRegister, kMemory };
    Kind kind = Kind::kNone;
    uint32_t register_code = 0;  // "obuf" or "pdr": the DAU result code
    MemoryReference memory;

    static DauResult None() { return {}; }
    static DauResult Register(uint32_t code) { return {Kind::kRegister, code, {}}; }
    static DauResult Memory(const MemoryReference& ref) { return {Kind::kMemory, 0, ref}; }
};

// The statement from its accumulator on; false (nothing consumed) when the
// current token is no accumulator.
bool ParseDauStatement(Context& ctx, const DauResult& result);

}  // namespace talvor::assembler
