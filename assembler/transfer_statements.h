// Statements that move data to I/O registers and memory ("ioreg = ...",
// "*rP... = ...", "*N = rH") and the "ioc" and "dauc" settings. A result
// written to "obuf", "pdr" or memory may come from a floating-point
// statement, which is tried where its accumulator follows the "=".
#pragma once

#include "assembler/context.h"

namespace talvor::assembler {

// "ioc = N", "dauc = N".
bool ParseSettingStatement(Context& ctx);
// An I/O register as destination.
bool ParseIoDestinationStatement(Context& ctx);
// A leading "*": memory reference or direct address as destination.
bool ParseMemoryDestinationStatement(Context& ctx);

}  // namespace talvor::assembler
