// Instruction words of the CAU: register and immediate arithmetic, add
// immediate, loads and stores, do loops, decrement-and-branch and the ioc
// and dauc settings. Arguments are register codes (isa/registers.h), not
// register numbers; values have been range-checked by the caller.
#pragma once

#include <cstdint>
#include <optional>

#include "isa/fields.h"
#include "isa/formats.h"

namespace talvor::assembler::encode {

// CAU arithmetic, register form (G 38). `source1` empty: rS1 is rD itself.
// `condition` (codes 0..15) only from "iff".
constexpr uint32_t CauRegister(uint32_t operation, uint32_t destination, uint32_t source2,
                               std::optional<uint32_t> source1 = std::nullopt,
                               std::optional<uint32_t> condition = std::nullopt) {
    uint32_t word = isa::GroupBits(isa::group::kCauArithmeticE) |
                    isa::cau::kOperation.Put(operation) | isa::cau::kDestination.Put(destination) |
                    isa::cau::kSource2.Put(source2);
    if (source1) word |= isa::cau::kHasSource1.Put(1) | isa::cau::kSource1.Put(*source1);
    if (condition) word |= isa::cau::kCondition.Put(*condition) | isa::cau::kConditional.Put(1);
    return word;
}

// CAU arithmetic, immediate form (G 38 with bit 25).
constexpr uint32_t CauImmediate(uint32_t operation, uint32_t destination, uint32_t value) {
    return isa::GroupBits(isa::group::kCauArithmeticE) | isa::cau::kImmediateForm.Put(1) |
           isa::cau::kOperation.Put(operation) | isa::cau::kDestination.Put(destination) |
           isa::cau::kImmediate.Put(value);
}

// Add immediate (G 37): rD = rH + N16.
constexpr uint32_t AddImmediate(uint32_t destination, uint32_t base, uint32_t value) {
    return isa::GroupBits(isa::group::kAddImmediate24) |
           isa::add_immediate24::kDestination.Put(destination) | isa::common::kBase.Put(base) |
           isa::common::kN16.Put(value);
}

// Loads and stores (G 7), one constructor per sub-form.
struct MemoryOperand {
    uint32_t pointer;    // rP code
    uint32_t increment;  // increment code or rI code
    bool reverse;        // "##"
};

constexpr uint32_t LoadStoreBase(bool store, uint32_t size) {
    return isa::GroupBits(isa::group::kCauLoadStore) | isa::load_store::kStore.Put(store ? 1 : 0) |
           isa::load_store::kSize.Put(size);
}
constexpr uint32_t MemoryBits(const MemoryOperand& memory) {
    return isa::load_store::kReverse.Put(memory.reverse ? 1 : 0) |
           isa::load_store::kPointer.Put(memory.pointer) |
           isa::load_store::kIncrement.Put(memory.increment);
}
// Sub-form 0,0: register and a 16-bit direct address.
constexpr uint32_t LoadStoreDirect(bool store, uint32_t size, uint32_t reg, uint32_t address) {
    return LoadStoreBase(store, size) | isa::load_store::kRegister.Put(reg) |
           isa::load_store::kAddress.Put(address);
}
// Sub-form 0,1: I/O register through a memory reference.
constexpr uint32_t LoadStoreIoMemory(bool store, uint32_t size, uint32_t io,
                                     const MemoryOperand& memory) {
    return LoadStoreBase(store, size) | isa::load_store::kIndirect.Put(1) |
           isa::load_store::kRegister.Put(io) | MemoryBits(memory);
}
// Sub-form 1,0: register and I/O register.
constexpr uint32_t LoadStoreIoRegister(bool store, uint32_t size, uint32_t reg, uint32_t io) {
    return LoadStoreBase(store, size) | isa::load_store::kRegisterForm.Put(1) |
           isa::load_store::kRegister.Put(reg) | isa::load_store::kIoRegister.Put(io);
}
// Sub-form 1,1: register through a memory reference.
constexpr uint32_t LoadStoreMemory(bool store, uint32_t size, uint32_t reg,
                                   const MemoryOperand& memory) {
    return LoadStoreBase(store, size) | isa::load_store::kRegisterForm.Put(1) |
           isa::load_store::kIndirect.Put(1) | isa::load_store::kRegister.Put(reg) |
           MemoryBits(memory);
}

// "ioc = N" and "dauc = N" (G 5).
constexpr uint32_t ControlSetting(uint32_t destination_code, uint32_t value) {
    return isa::GroupBits(isa::group::kLoad16) | isa::load16::kDestination.Put(destination_code) |
           isa::load16::kControlValue.Put(value);
}

// Do loop (G 35): K is the body length minus 1.
constexpr uint32_t DoLoopCount(uint32_t k, uint32_t count_minus_1) {
    return isa::GroupBits(isa::group::kDoLoop) | isa::do_loop::kK.Put(k) |
           isa::do_loop::kCount.Put(count_minus_1);
}
constexpr uint32_t DoLoopRegister(uint32_t k, uint32_t reg) {
    return isa::GroupBits(isa::group::kDoLoop) | isa::do_loop::kRegisterForm.Put(1) |
           isa::do_loop::kK.Put(k) | isa::do_loop::kRegister.Put(reg);
}

// Decrement rM and branch while it stays >= 0 (G 3).
constexpr uint32_t DecrementBranch(uint32_t counter, uint32_t base, uint32_t offset) {
    return isa::GroupBits(isa::group::kDecrementBranch) |
           isa::decrement_branch::kCounter.Put(counter) | isa::common::kBase.Put(base) |
           isa::common::kN16.Put(offset);
}

}  // namespace talvor::assembler::encode
