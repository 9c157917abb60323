// Inside a function body: register-name and structure declarations, labels
// and the statement dispatch.
#pragma once

#include "assembler/context.h"

namespace talvor::assembler {

// One declaration or statement of a body; false (nothing consumed) when the
// current token starts neither.
bool ParseBodyItem(Context& ctx);

bool ParseRegisterDeclaration(Context& ctx);
bool ParseStructDeclaration(Context& ctx);

}  // namespace talvor::assembler
