/*
 * Symbols are owned through unique_ptrs in per-bucket vectors, so the raw pointers that Find and
 * Add hand out stay valid until Clear.
 */
#include "assembler/symbols.h"

namespace talvor::assembler {

const Field* Symbol::FindField(std::string_view field_name) const {
    for (const Field& field : fields) {
        if (field.name == field_name) return &field;
    }
    return nullptr;
}

std::size_t SymbolTable::BucketOf(std::string_view name) {
    std::size_t sum = 0;
    // Sums the bytes modulo 211: "ab" gives 97 + 98 = 195, and names with the same letters in any
    // order share a bucket.
    for (char c : name) sum += static_cast<unsigned char>(c);
    return sum % kBuckets;
}

Symbol* SymbolTable::Find(std::string_view name, uint16_t type) const {
    for (const auto& symbol : buckets_[BucketOf(name)]) {
        // Type 0 matches any type; the earliest definition wins.
        if (symbol->name == name && (type == 0 || symbol->type == type)) return symbol.get();
    }
    return nullptr;
}

// No duplicate check: Find returns the earlier symbol of the same name unless a type tells them
// apart.
Symbol* SymbolTable::Add(std::string_view name, uint16_t type) {
    auto symbol = std::make_unique<Symbol>();
    symbol->name = std::string(name);
    symbol->type = type;
    Symbol* raw = symbol.get();
    buckets_[BucketOf(name)].push_back(std::move(symbol));
    return raw;
}

void SymbolTable::Clear() {
    for (auto& bucket : buckets_) bucket.clear();
}

}  // namespace talvor::assembler
