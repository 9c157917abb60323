// The simple statements that begin with a keyword: "nop", "call", "return",
// "goto", "ireturn", "nops_on", "nops_off", "emit" and "iff".
#pragma once

#include "assembler/context.h"

namespace talvor::assembler {

// One keyword statement without its ";"; false (nothing consumed) when the
// current token is none of the keywords.
bool ParseKeywordStatement(Context& ctx);

}  // namespace talvor::assembler
