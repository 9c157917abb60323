// The assembler's symbol tables: hash tables of 211 buckets, each bucket in
// order of definition. The global table lives for the whole run and is what
// the symbol outputs list; the local table is emptied at every function.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace talvor::assembler {

namespace symbol_type {
inline constexpr uint16_t kConstant = 0x0001;
inline constexpr uint16_t kByte = 0x0002;
inline constexpr uint16_t kWord = 0x0004;
inline constexpr uint16_t kLong = 0x0008;
inline constexpr uint16_t kDspf = 0x0010;
inline constexpr uint16_t kIeee = 0x0020;
inline constexpr uint16_t kFunction = 0x0040;
inline constexpr uint16_t kLabel = 0x0080;
inline constexpr uint16_t kRegisterName = 0x0100;
inline constexpr uint16_t kStructure = 0x0200;
}  // namespace symbol_type

inline constexpr uint16_t kResolved = 0x0001;  // symbol flag: value known

struct Field {
    std::string name;
    uint32_t offset = 0;
};

struct Symbol {
    std::string name;
    uint16_t type = 0;
    uint16_t flags = 0;
    uint32_t value = 0;
    int line = 0;               // where it was first defined
    std::vector<Field> fields;  // structures: newest field first

    bool resolved() const { return (flags & kResolved) != 0; }
    const Field* FindField(std::string_view field_name) const;
};

class SymbolTable {
  public:
    static constexpr std::size_t kBuckets = 211;

    static std::size_t BucketOf(std::string_view name);

    // First symbol of that name (and of that type, unless type is 0).
    Symbol* Find(std::string_view name, uint16_t type = 0) const;
    // Appends a new symbol (value 0, flags 0) to its bucket.
    Symbol* Add(std::string_view name, uint16_t type);
    void Clear();

    // Calls f(const Symbol&) bucket by bucket, each in order of definition.
    template <typename F>
    void ForEach(F&& f) const {
        for (const auto& bucket : buckets_) {
            for (const auto& symbol : bucket) f(*symbol);
        }
    }

  private:
    std::array<std::vector<std::unique_ptr<Symbol>>, kBuckets> buckets_;
};

}  // namespace talvor::assembler
