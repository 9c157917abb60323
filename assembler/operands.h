// Operand notations shared by the statements: CAU registers (by number or
// by a register name of the current function), accumulators, memory
// references with their post-modifications, and size suffixes.
#pragma once

#include <optional>
#include <string_view>

#include "assembler/context.h"

namespace talvor::assembler {

inline constexpr int kPcRegister = 23;  // "pc", where a statement allows it

// "r1".."r22" (one or two decimal digits, the whole token): the number, else 0.
int RegisterNumberOf(std::string_view text);

// A CAU register, 1 to 22, or with `allow_pc` also "pc" (23). Consumed on success.
std::optional<int> ParseCauRegister(Context& ctx, bool allow_pc = false);

// "a0".."a3": the accumulator number. Consumed on success.
std::optional<int> ParseAccumulator(Context& ctx);

enum class PostModify {
    kNone,       // *rP
    kIncrement,  // *rP++ (by the access size), *rP++rI
    kDecrement,  // *rP--
};

struct MemoryReference {
    int pointer = 0;  // register number of rP
    PostModify modify = PostModify::kNone;
    int index = 0;         // register number of rI, 0 when none
    bool reverse = false;  // "##": reverse-carry post-increment
};

// The part after a "*" token: rP and its post-modification. nullopt (nothing
// consumed) when no register follows.
std::optional<MemoryReference> ParseMemoryReference(Context& ctx);

// Size codes of loads and stores.
enum class SizeSuffix { kNone = 0, kByte = 1, kWord = 2, kLong = 3 };

// ".b", ".w" or ".l"; kNone when no "." follows; a "." with anything else is
// a syntax error.
SizeSuffix ParseSizeSuffix(Context& ctx);

}  // namespace talvor::assembler
