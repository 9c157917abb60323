#pragma once
// The monitor's table of a program's global symbols, read from the ".dss"
// file the assembler writes: kept sorted by value for the address lookup.
#include <cstdint>
#include <string>
#include <vector>

namespace talvor::monitor {

inline constexpr uint32_t kDataSymbols = 0x3E;  // byte, word, long, DSP float, IEEE
inline constexpr uint32_t kCodeSymbols = 0xC0;  // function, jump label
inline constexpr size_t kMaxSymbols = 300;

struct Symbol {
    uint32_t value = 0;
    std::string name;
    uint32_t flags = 0;
};

class SymbolTable {
  public:
    // True when the file is a symbol file; then the table is replaced.
    bool read_file(const std::string& file_name);
    void clear() { entries_.clear(); }
    // The first entry (in table order) whose name matches exactly.
    const Symbol* find(const std::string& name) const;
    // The name at the address when its flags share a bit with the mask, else "".
    std::string name_at(uint32_t address, uint32_t mask) const;

    const std::vector<Symbol>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

  private:
    std::vector<Symbol> entries_;
};

}  // namespace talvor::monitor
