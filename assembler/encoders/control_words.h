// Instruction words of branches, jumps and calls, built from the shared
// field definitions of the instruction set.
#pragma once

#include <cstdint>

#include "isa/address.h"
#include "isa/fields.h"
#include "isa/formats.h"
#include "isa/registers.h"

namespace talvor::assembler::encode {

// 16-bit branch (G 0 and 1): condition code, base register code, N16.
constexpr uint32_t Branch16(uint32_t condition, uint32_t base, uint32_t offset) {
    return isa::branch::kCondition.Put(condition) | isa::branch::kBase.Put(base) |
           isa::branch::kOffset.Put(offset);
}

// Calls link through r14, and "return" branches through it.
constexpr uint32_t kReturnLinkCode = static_cast<uint32_t>(isa::CauRegisterCode(14));

// "return": branch always (condition 1) through r14.
constexpr uint32_t Return() {
    return Branch16(isa::branch::kConditionReturn, kReturnLinkCode, 0);
}

// "ireturn": branch always through the interrupt return base.
constexpr uint32_t InterruptReturn() {
    return Branch16(isa::branch::kConditionReturn, isa::branch::kInterruptReturnBase, 0);
}

// 24-bit goto (G 40 to 47): base register code (0 for none) and 24-bit address or offset.
constexpr uint32_t Goto24(uint32_t base, uint32_t address) {
    return isa::GroupBits(isa::group::kGoto24) | isa::goto24::kBase.Put(base) |
           isa::PutAddress24(address);
}

// 24-bit call (G 56 to 63), linking through r14.
constexpr uint32_t Call24(uint32_t address) {
    return isa::GroupBits(isa::group::kCall24) | isa::call24::kLink.Put(kReturnLinkCode) |
           isa::PutAddress24(address);
}

// 16-bit call (G 4): base register code and N16, linking through r14.
constexpr uint32_t Call16(uint32_t base, uint32_t offset) {
    return isa::GroupBits(isa::group::kCall16) | isa::call16::kLink.Put(kReturnLinkCode) |
           isa::common::kBase.Put(base) | isa::common::kN16.Put(offset);
}

// 24-bit load immediate (G 48 to 55) of `value` into register code `destination`.
constexpr uint32_t Load24(uint32_t destination, uint32_t value) {
    return isa::GroupBits(isa::group::kLoad24) | isa::load24::kDestination.Put(destination) |
           isa::PutAddress24(value);
}

static_assert(Return() == 0x002E0000);
static_assert(InterruptReturn() == 0x003E0000);

}  // namespace talvor::assembler::encode
