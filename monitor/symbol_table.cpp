#include "monitor/symbol_table.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace talvor::monitor {

bool SymbolTable::read_file(const std::string& file_name) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(file_name.c_str(), "r"), std::fclose);
    if (!file) return false;
    int matched = -1;
    // The source name after the header words is read and thrown away.
    if (std::fscanf(file.get(), "Global symbol values from %*s%n", &matched) < 0 || matched < 0) {
        return false;
    }
    entries_.clear();
    // Both text fields are bounded: the type word can be any length in a
    // damaged file and must not run over its buffer.
    char name[129];
    char type_word[129];
    unsigned long value = 0;
    unsigned int flags = 0;
    while (entries_.size() < kMaxSymbols && std::fscanf(file.get(), "%128s %lx %128s (%x)\n", name,
                                                        &value, type_word, &flags) == 4) {
        entries_.push_back(Symbol{static_cast<uint32_t>(value), name, flags});
    }
    bool at_end = std::feof(file.get()) != 0;
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Symbol& a, const Symbol& b) { return a.value < b.value; });
    return at_end || !entries_.empty();
}

const Symbol* SymbolTable::find(const std::string& name) const {
    for (const auto& entry : entries_) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

std::string SymbolTable::name_at(uint32_t address, uint32_t mask) const {
    if (entries_.empty() || address < entries_.front().value || address > entries_.back().value) {
        return {};
    }
    // Stops at the first equal entry it meets; its neighbours of equal value
    // are not looked at.
    long lo = 0, hi = static_cast<long>(entries_.size()) - 1;
    while (lo <= hi) {
        long mid = (lo + hi) / 2;
        const Symbol& entry = entries_[static_cast<size_t>(mid)];
        if (entry.value < address) {
            lo = mid + 1;
        } else if (entry.value > address) {
            hi = mid - 1;
        } else {
            return (entry.flags & mask) != 0 ? entry.name : std::string();
        }
    }
    return {};
}

}  // namespace talvor::monitor
