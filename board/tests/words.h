#pragma once
// Instruction words built through the isa/ field definitions. Programs in
// source form (tests/source_programs_test.cpp) cover what quillon writes;
// these builders reach what no source statement produces: the 16-bit CAU
// forms, the high-byte size code, undecodable words, chosen field values.
// When quillon gains a statement for one of these, the test can move to
// source.
#include <cstdint>

#include "isa/isa.h"

namespace talvor::board::testing {

namespace f = isa;

// Register rN's 5-bit code (r1..r22).
constexpr uint32_t R(int n) {
    return static_cast<uint32_t>(isa::CauRegisterCode(n));
}
inline constexpr uint32_t kPc = isa::kPcCode;

// ---- control ----
constexpr uint32_t Nop() {
    return 0;
}
// "if ( cond ) goto base + n" (base 0: absolute n; kPc: pc-relative).
constexpr uint32_t Branch(uint32_t condition, uint32_t base, uint32_t n) {
    return f::branch::kCondition.Put(condition) | f::branch::kBase.Put(base) |
           f::branch::kOffset.Put(n);
}
// "return (rN)".
constexpr uint32_t Return(uint32_t link = R(14)) {
    return Branch(f::branch::kConditionReturn, link, 0);
}
// "if ( rM-- >= 0 ) goto base + n".
constexpr uint32_t DecrementBranch(uint32_t counter, uint32_t base, uint32_t n) {
    return f::GroupBits(f::group::kDecrementBranch) | f::decrement_branch::kCounter.Put(counter) |
           f::common::kBase.Put(base) | f::common::kN16.Put(n);
}
// "call base + n (link)".
constexpr uint32_t Call16(uint32_t base, uint32_t n, uint32_t link = R(14)) {
    return f::GroupBits(f::group::kCall16) | f::call16::kLink.Put(link) |
           f::common::kBase.Put(base) | f::common::kN16.Put(n);
}
// "rD = base + n" (G 5) and "rDe = base + n" (G 37).
constexpr uint32_t Load16(uint32_t rd, uint32_t base, uint32_t n) {
    return f::GroupBits(f::group::kLoad16) | f::load16::kDestination.Put(rd) |
           f::common::kBase.Put(base) | f::common::kN16.Put(n);
}
constexpr uint32_t AddImmediate24(uint32_t rd, uint32_t base, uint32_t n) {
    return f::GroupBits(f::group::kAddImmediate24) | f::add_immediate24::kDestination.Put(rd) |
           f::common::kBase.Put(base) | f::common::kN16.Put(n);
}
constexpr uint32_t Dauc(uint32_t value) {
    return f::GroupBits(f::group::kLoad16) | f::load16::kDestination.Put(f::load16::kDaucCode) |
           f::common::kN16.Put(value);
}
constexpr uint32_t Ioc(uint32_t value) {
    return f::GroupBits(f::group::kLoad16) | f::load16::kDestination.Put(f::load16::kIocCode) |
           f::load16::kControlValue.Put(value);
}
// "do K+1 words, count times" and "do K+1 words, rS + 1 times".
constexpr uint32_t DoCount(uint32_t words, uint32_t count) {
    return f::GroupBits(f::group::kDoLoop) | f::do_loop::kK.Put(words - 1) |
           f::do_loop::kCount.Put(count - 1);
}
constexpr uint32_t DoRegister(uint32_t words, uint32_t reg) {
    return f::GroupBits(f::group::kDoLoop) | f::do_loop::kRegisterForm.Put(1) |
           f::do_loop::kK.Put(words - 1) | f::do_loop::kRegister.Put(reg);
}
// "goto base + address" (24-bit), "rDe = value", "call address (link)".
constexpr uint32_t Goto24(uint32_t base, uint32_t address) {
    return f::GroupBits(f::group::kGoto24) | f::PutAddress24(address) | f::goto24::kBase.Put(base);
}
constexpr uint32_t Load24(uint32_t rd, uint32_t value) {
    return f::GroupBits(f::group::kLoad24) | f::PutAddress24(value) |
           f::load24::kDestination.Put(rd);
}
constexpr uint32_t Call24(uint32_t address, uint32_t link = R(14)) {
    return f::GroupBits(f::group::kCall24) | f::PutAddress24(address) | f::call24::kLink.Put(link);
}

// ---- CAU arithmetic ----
struct Cau {
    bool wide = true;        // the "e" form
    uint32_t condition = 0;  // nonzero: "if ( cond ) ..."
};
// Register form: rD = rS1 op rS2 (s1 0: rS1 is rD).
constexpr uint32_t CauRegister(uint32_t op, uint32_t rd, uint32_t s2, uint32_t s1 = 0, Cau o = {}) {
    uint32_t word = f::GroupBits(f::group::kCauArithmetic) | f::cau::kExtended.Put(o.wide) |
                    f::cau::kOperation.Put(op) | f::cau::kDestination.Put(rd) |
                    f::cau::kSource2.Put(s2);
    if (s1 != 0) word |= f::cau::kHasSource1.Put(1) | f::cau::kSource1.Put(s1);
    if (o.condition != 0) word |= f::cau::kConditional.Put(1) | f::cau::kCondition.Put(o.condition);
    return word;
}
constexpr uint32_t CauMove(uint32_t rd, uint32_t rs, Cau o = {}) {
    return CauRegister(isa::kCauAdd, rd, f::cau::kSource2Move, rs, o);
}
constexpr uint32_t CauStep(uint32_t rd, bool up, Cau o = {}) {
    return CauRegister(up ? isa::kCauAdd : isa::kCauSubtract, rd, f::cau::kSource2Step, 0, o);
}
constexpr uint32_t CauImmediate(uint32_t op, uint32_t rd, uint32_t n, bool wide = true) {
    return f::GroupBits(f::group::kCauArithmetic) | f::cau::kExtended.Put(wide) |
           f::cau::kImmediateForm.Put(1) | f::cau::kOperation.Put(op) |
           f::cau::kDestination.Put(rd) | f::cau::kImmediate.Put(n);
}

// ---- CAU loads and stores (size codes 0..3 as in the word) ----
struct Ref {
    uint32_t pointer;
    uint32_t increment = f::load_store::kIncrementNone;  // or a register code
    bool reverse = false;
};
constexpr uint32_t LoadStoreBase(bool store, uint32_t size, bool register_form, bool indirect,
                                 uint32_t reg) {
    return f::GroupBits(f::group::kCauLoadStore) | f::load_store::kStore.Put(store) |
           f::load_store::kSize.Put(size) | f::load_store::kRegisterForm.Put(register_form) |
           f::load_store::kIndirect.Put(indirect) | f::load_store::kRegister.Put(reg);
}
constexpr uint32_t RefBits(Ref ref) {
    return f::load_store::kPointer.Put(ref.pointer) | f::load_store::kIncrement.Put(ref.increment) |
           f::load_store::kReverse.Put(ref.reverse);
}
// "rD = *address" / "*address = rH".
constexpr uint32_t LoadDirect(uint32_t reg, uint32_t address, uint32_t size = 3) {
    return LoadStoreBase(false, size, false, false, reg) | f::load_store::kAddress.Put(address);
}
constexpr uint32_t StoreDirect(uint32_t reg, uint32_t address, uint32_t size = 3) {
    return LoadStoreBase(true, size, false, false, reg) | f::load_store::kAddress.Put(address);
}
// "rD = *ref" / "*ref = rN".
constexpr uint32_t LoadRef(uint32_t reg, Ref ref, uint32_t size = 3) {
    return LoadStoreBase(false, size, true, true, reg) | RefBits(ref);
}
constexpr uint32_t StoreRef(uint32_t reg, Ref ref, uint32_t size = 3) {
    return LoadStoreBase(true, size, true, true, reg) | RefBits(ref);
}
// "rD = ioreg" / "ioreg = rS".
constexpr uint32_t LoadIo(uint32_t reg, uint32_t io, uint32_t size) {
    return LoadStoreBase(false, size, true, false, reg) | f::load_store::kIoRegister.Put(io);
}
constexpr uint32_t StoreIo(uint32_t reg, uint32_t io, uint32_t size) {
    return LoadStoreBase(true, size, true, false, reg) | f::load_store::kIoRegister.Put(io);
}
// "ioreg = *ref" / "*ref = ioreg".
constexpr uint32_t IoFromMemory(uint32_t io, Ref ref, uint32_t size) {
    return LoadStoreBase(false, size, false, true, io) | RefBits(ref);
}
constexpr uint32_t IoToMemory(uint32_t io, Ref ref, uint32_t size) {
    return LoadStoreBase(true, size, false, true, io) | RefBits(ref);
}

// ---- DAU ----
struct Operand {
    uint32_t pointer;    // 1..14: *rP; 0: register operand
    uint32_t increment;  // memory: 0 none, 1..5 ++r15..++r19, 6 --, 7 ++; register: table code
};
inline constexpr Operand A0{0, 0}, A1{0, 1}, A2{0, 2}, A3{0, 3}, Ibuf{0, 4};
inline constexpr Operand Obuf{0, 5}, Pdr{0, 6}, NoZ{0, 7};
constexpr Operand Mem(uint32_t pointer, uint32_t increment = 0) {
    return Operand{pointer, increment};
}
struct DauWord {
    uint32_t group;  // form base group + M
    uint32_t n = 0;  // aN
    bool negate = false;
    bool minus = false;
    Operand x = A0, y = A0, z = NoZ;
    bool z_reverse = false;
};
constexpr uint32_t Dau(DauWord d) {
    return f::GroupBits(d.group) | f::dau::kZReverse.Put(d.z_reverse) |
           f::dau::kNegate.Put(d.negate) | f::dau::kSign.Put(d.minus) |
           f::dau::kAccumulator.Put(d.n) | f::dau::kXPointer.Put(d.x.pointer) |
           f::dau::kXIncrement.Put(d.x.increment) | f::dau::kYPointer.Put(d.y.pointer) |
           f::dau::kYIncrement.Put(d.y.increment) | f::dau::kZPointer.Put(d.z.pointer) |
           f::dau::kZIncrement.Put(d.z.increment);
}
// "[Z =] aN = function( Y)".
constexpr uint32_t Special(uint32_t function, uint32_t n, Operand y, Operand z = NoZ) {
    return f::kDauSpecialBase | f::dau::kFunction.Put(function) | f::dau::kAccumulator.Put(n) |
           f::dau::kYPointer.Put(y.pointer) | f::dau::kYIncrement.Put(y.increment) |
           f::dau::kZPointer.Put(z.pointer) | f::dau::kZIncrement.Put(z.increment);
}

}  // namespace talvor::board::testing
