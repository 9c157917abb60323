// Constant ("hex") expressions: unsigned 32-bit arithmetic over hexadecimal
// numbers, symbols, structure fields and the location counter.
#pragma once

#include <cstdint>
#include <optional>

#include "assembler/context.h"

namespace talvor::assembler {

struct ExprValue {
    uint32_t value = 0;
    bool resolved = true;  // false when an unresolved symbol took part
};

// Whether pass 2 of a two-pass run rejects an unresolved result itself.
enum class Pass2Check { kReport, kLeaveToCaller };

// A full expression; nullopt (nothing consumed) when no primary starts here.
std::optional<ExprValue> ParseExpression(Context& ctx, Pass2Check check = Pass2Check::kReport);
// "(" expression ")" or a single term, for operands followed by operators of
// the statement itself.
std::optional<ExprValue> ParseValue(Context& ctx);

// A hexadecimal number token: optional "0x", up to 8 digits, optional "l".
// nullopt when the text is no number; `too_many_digits` set for 9 or more.
std::optional<uint32_t> ReadHexNumber(std::string_view text, bool* too_many_digits);

}  // namespace talvor::assembler
