// The statement families beyond the keyword statements, in the order the
// dispatcher tries them.
#include "assembler/statement_hooks.h"

#include "assembler/cau_expressions.h"
#include "assembler/control_statements.h"
#include "assembler/dau_statements.h"
#include "assembler/transfer_statements.h"

namespace talvor::assembler {

bool ParseControlStatement(Context& ctx) {
    return ParseControlKeywordStatement(ctx);
}
bool ParseControlRegisterStatement(Context& ctx) {
    return ParseSettingStatement(ctx);
}
bool ParseCauStatement(Context& ctx) {
    return ParseIoDestinationStatement(ctx) || ParseMemoryDestinationStatement(ctx) ||
           ParseCauExpression(ctx);
}
bool ParseFloatStatement(Context& ctx) {
    return ParseDauStatement(ctx, DauResult::None());
}

}  // namespace talvor::assembler
