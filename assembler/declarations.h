// Global statements: location directives, constants, variables and function
// definitions, and the top-level loop of one pass.
#pragma once

#include "assembler/context.h"

namespace talvor::assembler {

// Assembles global statements until none applies, then requires the end of
// the text ("legal global statement").
void AssembleGlobalStatements(Context& ctx);

bool ParseLocationDirective(Context& ctx);
bool ParseConstantStatement(Context& ctx);
bool ParseVariableDeclaration(Context& ctx);
bool ParseFunctionDefinition(Context& ctx);

}  // namespace talvor::assembler
