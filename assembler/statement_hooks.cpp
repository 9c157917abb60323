// Part one of the statement set stops at the keyword statements; the CAU,
// control and floating-point statements replace these functions. Until then
// their statements are not recognised, so a body holding one reports the
// syntax error of an unknown statement.
#include "assembler/statement_hooks.h"

namespace talvor::assembler {

bool ParseControlStatement(Context&) {
    return false;
}
bool ParseControlRegisterStatement(Context&) {
    return false;
}
bool ParseCauStatement(Context&) {
    return false;
}
bool ParseFloatStatement(Context&) {
    return false;
}

}  // namespace talvor::assembler
