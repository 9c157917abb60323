// The state one assembly run shares between its parsers: options, pass,
// scanner, output buffer and symbol tables, with the define and lookup
// operations of the symbol tables.
#pragma once

#include <cstdint>

#include "assembler/diagnostics.h"
#include "assembler/options.h"
#include "assembler/output_buffer.h"
#include "assembler/scanner.h"
#include "assembler/symbols.h"

namespace talvor::assembler {

enum class Table { kGlobal, kLocal };

struct Context {
    Context(const Options& opts, SourceReader& reader, Diagnostics& diag)
        : options(opts), diagnostics(diag), scanner(reader, diag, opts.trace), output(diag) {
        if (opts.source_listing) output.set_line_source([this] { return scanner.previous().line; });
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const Options& options;
    Diagnostics& diagnostics;
    Scanner scanner;
    OutputBuffer output;
    SymbolTable globals;
    SymbolTable locals;

    int pass = 1;
    bool auto_nops = true;  // current automatic-nop flag of this pass
    bool in_do_loop = false;
    int expression_depth = 0;  // parentheses open in the expression being read
    int statement_depth = 0;   // statements being parsed inside one another

    // True in pass 1 of a two-pass run, where undefined names are accepted.
    bool forward_references_allowed() const { return options.passes == 2 && pass == 1; }
    // True in pass 2 of a two-pass run, where every name must be resolved.
    bool final_pass_of_two() const { return options.passes == 2 && pass == 2; }

    // The current token must be an identifier (else nullptr). Creates the
    // symbol, or in pass 2 of the global table finds the one made in pass 1;
    // a name already defined is a syntax error. Consumes the identifier.
    Symbol* Define(uint16_t type, Table table);
    // The current token must be an identifier naming a symbol (of `type`
    // unless 0). In pass 1 of a two-pass run an unknown global name gives an
    // unresolved placeholder of value 0. Consumes the identifier on success.
    Symbol* Lookup(uint16_t type, Table table);

    // Gives a label, function or variable just defined the location counter
    // as its address. In pass 2 that address must be the one pass 1 gave it:
    // references assembled before the definition used the pass-1 address,
    // so a symbol that moved means wrong code, which is an error.
    void PlaceAtLocation(Symbol& symbol);

    // Emits the word 0 when automatic nops are on.
    void AutoNop() {
        if (auto_nops) output.EmitWord(0);
    }

  private:
    Symbol placeholder_;
};

}  // namespace talvor::assembler
