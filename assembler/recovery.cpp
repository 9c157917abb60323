#include "assembler/recovery.h"

namespace talvor::assembler {
namespace {

std::size_t ColumnOf(const Token& token) {
    return token.start - token.line_start;
}

}  // namespace

StatementStart::StatementStart(const Context& ctx)
    : marks(ctx.scanner.mark_count()),
      expression_depth(ctx.expression_depth),
      statement_depth(ctx.statement_depth),
      in_do_loop(ctx.in_do_loop),
      line(ctx.scanner.current().line),
      column(ColumnOf(ctx.scanner.current())) {}

void SkipFailedStatement(Context& ctx, const StatementStart& start) {
    if (!ctx.diagnostics.CanGoOn()) throw AssemblyStopped{};
    Scanner& scanner = ctx.scanner;
    scanner.DropMarksTo(start.marks);
    ctx.expression_depth = start.expression_depth;
    ctx.statement_depth = start.statement_depth;
    ctx.in_do_loop = start.in_do_loop;

    const int error_line = scanner.current().line;
    // Stopping before a token that the failed statement began at would fail
    // on it again for ever; such a token is skipped.
    auto moved = [&] {
        return scanner.current().line != start.line || ColumnOf(scanner.current()) != start.column;
    };
    int depth = 0;
    while (!scanner.AtEnd()) {
        const bool new_line = scanner.current().line > error_line;
        if (depth == 0 && new_line && moved()) return;
        if (scanner.Is(";") && depth == 0) {
            scanner.Consume();
            return;
        }
        if (scanner.Is("{")) {
            ++depth;
        } else if (scanner.Is("}")) {
            if (depth == 0 && moved()) return;  // the enclosing block's end
            if (depth > 0 && --depth == 0) {
                scanner.Consume();
                return;
            }
        }
        scanner.Consume();
    }
    // Nothing left to go on with.
    throw AssemblyStopped{};
}

}  // namespace talvor::assembler
