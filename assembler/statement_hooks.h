// Where the CAU, control and floating-point statements plug into the
// statement dispatch of a function body. Each returns false, having consumed
// nothing, when the current token does not start its kind of statement.
#pragma once

#include "assembler/context.h"

namespace talvor::assembler {

// "if", "while", "for", "do", "loop" (with their own bodies, no ";").
bool ParseControlStatement(Context& ctx);

// Simple statements, each followed by ";" (checked by the dispatcher), tried
// in this order after the statement keywords:
//   "ioc" and "dauc" settings,
//   an I/O register as destination, a leading "*" (memory reference or
//   direct address), a CAU expression (a register first),
//   a floating-point statement without a result operand (an accumulator first).
bool ParseControlRegisterStatement(Context& ctx);
bool ParseCauStatement(Context& ctx);
bool ParseFloatStatement(Context& ctx);

}  // namespace talvor::assembler
