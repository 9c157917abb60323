// CAU expressions: the statements that begin with a register rD, from
// "rD++" to "rD = rS op rT", with the loads into rD and the scaling and
// shift expansions. Also the parts of "for", the post-expressions of
// conditions and the body of "iff".
#pragma once

#include "assembler/context.h"

namespace talvor::assembler {

// One CAU expression; false (nothing consumed) when no register starts here.
bool ParseCauExpression(Context& ctx);

}  // namespace talvor::assembler
