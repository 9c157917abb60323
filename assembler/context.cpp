/*
 * Implements the symbol-table operations of Context. Define records a new symbol with its source
 * line, or, for the global table in pass 2, finds the one made in pass 1. Lookup finds a symbol by
 * name and type; in pass 1 of a two-pass run, an unknown global name gets a shared placeholder
 * instead. PlaceAtLocation sets a symbol's address from the location counter and reports any
 * symbol whose address differs from the one pass 1 gave it.
 */
#include "assembler/context.h"

#include <cstdio>
#include <new>
#include <string>

namespace talvor::assembler {

Symbol* Context::Define(uint16_t type, Table table) {
    if (!scanner.IsKind(kIdentifier)) return nullptr;
    const std::string_view name = scanner.Text(scanner.current());
    SymbolTable& symbols = table == Table::kGlobal ? globals : locals;
    Symbol* symbol = nullptr;
    // In pass 2, global definitions find the symbol from pass 1 instead of being reported as
    // duplicates, so PlaceAtLocation can compare the address with the one from pass 1.
    if (table == Table::kGlobal && pass == 2) {
        symbol = symbols.Find(name);
    } else if (const Symbol* earlier = symbols.Find(name)) {
        scanner.SyntaxError("legal non-multiply defined symbol",
                            "duplicate symbol " + std::string(name) + " (first defined on line " +
                                std::to_string(earlier->line) + ")");
    }
    if (symbol == nullptr) {
        try {
            symbol = symbols.Add(name, type);
        } catch (const std::bad_alloc&) {
            scanner.Error("ran out of symbol space ... [died in salloc 1]");
        }
        // Only a newly added symbol gets its line; a symbol found in pass 2 keeps the line
        // recorded in pass 1.
        symbol->line = scanner.current().line;
    }
    scanner.Consume();
    return symbol;
}

Symbol* Context::Lookup(uint16_t type, Table table) {
    if (!scanner.IsKind(kIdentifier)) return nullptr;
    const std::string_view name = scanner.Text(scanner.current());
    const SymbolTable& symbols = table == Table::kGlobal ? globals : locals;
    Symbol* symbol = symbols.Find(name, type);
    if (symbol == nullptr) {
        // An unknown local name returns nullptr without consuming it and without a note, so the
        // caller can try another reading.
        if (table != Table::kGlobal) return nullptr;
        if (!forward_references_allowed()) {
            scanner.NoteUndefinedName();
            return nullptr;
        }
        // One shared object, reset on each use: its value is 0 and its flags do not include
        // kResolved. A pointer to it is good only until the next unknown name is looked up.
        placeholder_ = Symbol{};
        symbol = &placeholder_;
    }
    scanner.Consume();
    return symbol;
}

namespace {

const char* KindOf(const Symbol& symbol) {
    switch (symbol.type) {
        case symbol_type::kLabel:
            return "label";
        case symbol_type::kFunction:
            return "function";
        default:
            return "variable";
    }
}

}  // namespace

void Context::PlaceAtLocation(Symbol& symbol) {
    const uint32_t address = output.location();
    // For example, a label at 0x40 in pass 1 and 0x44 in pass 2 gives "label name moved between
    // passes (pass 1: 0x40, pass 2: 0x44)".
    if (final_pass_of_two() && symbol.value != address) {
        char addresses[64];
        std::snprintf(addresses, sizeof addresses, " (pass 1: 0x%X, pass 2: 0x%X)", symbol.value,
                      address);
        scanner.Error(std::string(KindOf(symbol)) + " " + symbol.name + " moved between passes" +
                      addresses);
    }
    // The new address is stored even after that error, and the symbol is marked resolved.
    symbol.value = address;
    symbol.flags |= kResolved;
}

}  // namespace talvor::assembler
