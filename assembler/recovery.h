// Keep-going mode: a statement that fails is reported, skipped, and the
// parse goes on with the next one, so one run shows every error it can.
#pragma once

#include <cstddef>

#include "assembler/context.h"

namespace talvor::assembler {

// What a statement parser leaves behind when an error unwinds it, taken
// before the statement starts.
struct StatementStart {
    explicit StatementStart(const Context& ctx);
    std::size_t marks;
    int expression_depth;
    int statement_depth;
    bool in_do_loop;
    int line;
    std::size_t column;
};

// After an error in the statement begun at `start`: ends the run (throws
// AssemblyStopped again) unless the diagnostics allow going on; otherwise
// restores the parser state and skips to where the next statement can
// begin: past a ";" or a balanced "{...}", before a "}" that closes an
// enclosing block, or before the first token of a later line.
void SkipFailedStatement(Context& ctx, const StatementStart& start);

// Runs `parse` (a statement parser returning bool); in keep-going mode an
// error inside it skips the statement and counts as a statement read.
template <typename Parse>
bool ParseOrSkip(Context& ctx, Parse&& parse) {
    const StatementStart start(ctx);
    try {
        return parse();
    } catch (const AssemblyStopped&) {
        SkipFailedStatement(ctx, start);
        return true;
    }
}

}  // namespace talvor::assembler
