// Control flow, register loads and do loops.
#include "format_decoders.h"
#include "isa/address.h"
#include "isa/fields.h"
#include "isa/registers.h"

namespace talvor::decoder::detail {
namespace {

using namespace isa;

// 16-bit target: an absolute N16 without base register, else the base
// register with N16 added when it is not 0.
Name Target16(uint32_t word, Scratch& scratch) {
    const uint32_t base = common::kBase.Get(word);
    const uint32_t offset = common::kN16.Get(word);
    if (base == kNoBaseCode) return scratch.Hex(offset, 4);
    const Name base_name = BaseRegisterName(base);
    // An invalid base name is passed on as kInvalid rather than as a half-built target.
    if (IsInvalid(base_name)) return kInvalid;
    return offset != 0 ? scratch.Concat({base_name, " + ", scratch.Hex(offset, 4)}) : base_name;
}

Name Address24(uint32_t word, Scratch& scratch) {
    return scratch.Hex(GetAddress24(word), 6);
}

}  // namespace

void DecodeBranch(uint32_t word, Scratch& scratch, Line& line) {
    // Within branches, the all-zero word is the only one printed as nop.
    if (word == 0) return Fill(line, "nop", {});
    const uint32_t condition = branch::kCondition.Get(word);
    // The return condition uses the base field as the return register and requires a zero offset,
    // else the line stays empty; one base code prints ireturn instead.
    if (condition == branch::kConditionReturn) {
        const uint32_t base = branch::kBase.Get(word);
        if (branch::kOffset.Get(word) != 0) return;
        if (base == branch::kInterruptReturnBase) return Fill(line, "ireturn", {});
        return Fill(line, "return (%)", {CauRegisterName(base)});
    }
    Fill(line, "if ( % ) goto %", {Lookup(kConditionNames, condition), Target16(word, scratch)});
}

void DecodeDecrementBranch(uint32_t word, Scratch& scratch, Line& line) {
    Fill(line, "if ( %-- >= 0 ) goto %",
         {CauRegisterName(decrement_branch::kCounter.Get(word)), Target16(word, scratch)});
}

void DecodeCall16(uint32_t word, Scratch& scratch, Line& line) {
    Fill(line, "call % (%)", {Target16(word, scratch), CauRegisterName(call16::kLink.Get(word))});
}

// A destination that names a CAU register loads Target16; otherwise only the ioc code, with a
// 6-digit control value, and the dauc code with a zero base field decode, and any other code
// leaves the line empty.
void DecodeLoad16(uint32_t word, Scratch& scratch, Line& line) {
    const uint32_t destination = load16::kDestination.Get(word);
    const Name name = CauRegisterName(destination);
    if (!IsInvalid(name)) return Fill(line, "% = %", {name, Target16(word, scratch)});
    if (destination == load16::kIocCode) {
        return Fill(line, "ioc = %", {scratch.Hex(load16::kControlValue.Get(word), 6)});
    }
    if (destination == load16::kDaucCode && common::kBase.Get(word) == 0) {
        return Fill(line, "dauc = %", {scratch.Hex(common::kN16.Get(word), 4)});
    }
}

// The 'e' after the register is literal text in the template, not a placeholder.
void DecodeAddImmediate24(uint32_t word, Scratch& scratch, Line& line) {
    Fill(line, "%e = %",
         {CauRegisterName(add_immediate24::kDestination.Get(word)), Target16(word, scratch)});
}

void DecodeDoLoop(uint32_t word, Scratch& scratch, Line& line) {
    const Name k = scratch.Hex(do_loop::kK.Get(word), 2);
    // The count form needs every bit under its zero mask clear and prints K in 2 and the count in
    // 3 hex digits; the register form needs its flag plus its own zero bits, and anything else
    // stays empty.
    if ((word & do_loop::kCountFormZeroMask) == 0) {
        return Fill(line, "do %, %", {k, scratch.Hex(do_loop::kCount.Get(word), 3)});
    }
    if (do_loop::kRegisterForm.Get(word) != 0 && (word & do_loop::kRegisterFormZeroMask) == 0) {
        return Fill(line, "do %, %", {k, CauRegisterName(do_loop::kRegister.Get(word))});
    }
}

void DecodeGoto24(uint32_t word, Scratch& scratch, Line& line) {
    const uint32_t base = goto24::kBase.Get(word);
    // No base prints the bare 24-bit address; with a base, the address is added only when nonzero,
    // so a zero offset reads 'goto base'.
    if (base == kNoBaseCode) return Fill(line, "goto %", {Address24(word, scratch)});
    const Name base_name = BaseRegisterName(base);
    if (GetAddress24(word) != 0) {
        return Fill(line, "goto % + %", {base_name, Address24(word, scratch)});
    }
    Fill(line, "goto %", {base_name});
}

void DecodeLoad24(uint32_t word, Scratch& scratch, Line& line) {
    Fill(line, "%e = %",
         {CauRegisterName(load24::kDestination.Get(word)), Address24(word, scratch)});
}

void DecodeCall24(uint32_t word, Scratch& scratch, Line& line) {
    Fill(line, "call % (%)", {Address24(word, scratch), CauRegisterName(call24::kLink.Get(word))});
}

}  // namespace talvor::decoder::detail
