// Structured control flow: conditions, "if"/"else", "while", "for", "loop",
// "do", and the conditional register arithmetic of "iff". Forward branches
// are patched at the end of their construct.
#pragma once

#include "assembler/context.h"

namespace talvor::assembler {

// "if", "while", "for", "do", "loop" with their bodies; false (nothing
// consumed) when the current token is none of them.
bool ParseControlKeywordStatement(Context& ctx);

// "iff ( c ) cau-expression", after the keyword.
void ParseIff(Context& ctx);

}  // namespace talvor::assembler
