#include "assembler/context.h"

#include <new>

namespace talvor::assembler {

Symbol* Context::Define(uint16_t type, Table table) {
    if (!scanner.IsKind(kIdentifier)) return nullptr;
    const std::string_view name = scanner.Text(scanner.current());
    SymbolTable& symbols = table == Table::kGlobal ? globals : locals;
    Symbol* symbol = nullptr;
    if (table == Table::kGlobal && pass == 2) {
        symbol = symbols.Find(name);
    } else if (symbols.Find(name) != nullptr) {
        scanner.SyntaxError("legal non-multiply defined symbol");
    }
    if (symbol == nullptr) {
        try {
            symbol = symbols.Add(name, type);
        } catch (const std::bad_alloc&) {
            scanner.Error("ran out of symbol space ... [died in salloc 1]");
        }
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
        if (table != Table::kGlobal || !forward_references_allowed()) return nullptr;
        placeholder_ = Symbol{};
        symbol = &placeholder_;
    }
    scanner.Consume();
    return symbol;
}

}  // namespace talvor::assembler
