// Small helpers the statement parsers share: register codes, the field value
// check with its message, I/O register names and load/store memory operands.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "assembler/context.h"
#include "assembler/encoders/cau_words.h"
#include "assembler/operands.h"
#include "isa/cau.h"

namespace talvor::assembler {

// Largest values of the "ioc" and "dauc" settings.
inline constexpr uint32_t kLimitIoc = isa::load16::kControlValue.ValueMask();
inline constexpr uint32_t kLimitDauc = 0x1F;
static_assert(kLimitIoc == 0x1FFFFF);

// The 5-bit code of register number `number` ("pc" included).
uint32_t RegisterCode(int number);

// `value` as stored in a field of `limit`; "constant is too large" otherwise.
uint32_t FitValue(Context& ctx, uint32_t value, uint32_t limit);

// An I/O register named by the current token (not consumed), or nullptr.
const isa::IoRegisterInfo* PeekIoRegister(const Context& ctx);

// True when the current token is an accumulator "a0".."a3" (not consumed).
bool PeekAccumulator(const Context& ctx);

// A memory reference as the CAU load and store words carry it.
encode::MemoryOperand CauMemoryOperand(const MemoryReference& ref);

// Size code of a transfer: the suffix, else `default_size`.
uint32_t SizeCode(SizeSuffix suffix, uint32_t default_size);

// The location of the next word and its offset in the image, kept by the
// constructs that patch a word later.
struct Position {
    std::size_t offset;
    uint32_t location;
};
inline Position Here(const Context& ctx) {
    return Position{ctx.output.size(), ctx.output.location()};
}

// Offset N of a pc-relative branch at `from` to `to`.
inline uint32_t PcRelative(uint32_t from, uint32_t to) {
    return to - (from + 8);
}

}  // namespace talvor::assembler
