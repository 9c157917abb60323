/*
 * Parses the monitor's command arguments from a C string through one position that only a
 * successful read moves. read_hex turns hex digits into a value, and the separator check needs at
 * least one space before an address, a byte count or a file name. address tries a name that the
 * SymbolTable knows before falling back to hex, so an unknown name such as "abc" reads as 0xABC.
 */
#include "monitor/arguments.h"

#include <cctype>

#include "monitor/symbol_table.h"

namespace talvor::monitor {

size_t read_hex(const char* text, int max_digits, uint32_t* value) {
    const char* p = text;
    while (*p == '0') ++p;
    uint32_t result = 0;
    int digits = 0;
    // Digits past max_digits are left for the next reader: "1234567" with 6 reads 0x123456 and
    // uses 6 characters.
    while (digits < max_digits && std::isxdigit(static_cast<unsigned char>(*p))) {
        int c = std::tolower(static_cast<unsigned char>(*p));
        result = result * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        ++p, ++digits;
    }
    // Nothing is used only when the text starts with neither a zero nor a hex digit; "000" returns
    // 3 with value 0.
    if (p == text) return 0;
    *value = result;
    return static_cast<size_t>(p - text);
}

bool ArgumentReader::separator(const char** after) const {
    const char* p = position_;
    if (*p != ' ') return false;
    while (*p == ' ') ++p;
    *after = p;
    return true;
}

bool ArgumentReader::type_letter(uint8_t* type) {
    static constexpr struct {
        char letter;
        uint8_t code;
    } kTypes[] = {{'b', 2}, {'w', 4}, {'l', 8}, {'f', 16}, {'i', 32}};
    for (const auto& t : kTypes) {
        if (*position_ == t.letter) {
            *type = t.code;
            ++position_;
            return true;
        }
    }
    return false;
}

bool ArgumentReader::address(const SymbolTable& symbols, uint32_t* address) {
    const char* p;
    if (!separator(&p)) return false;
    if (std::isalpha(static_cast<unsigned char>(*p)) || *p == '_') {
        const char* end = p + 1;
        while (std::isalnum(static_cast<unsigned char>(*end)) || *end == '_') ++end;
        if (const Symbol* symbol = symbols.find(std::string(p, end))) {
            *address = symbol->value;  // as stored: not made even
            position_ = end;
            return true;
        }
    }
    uint32_t value = 0;
    size_t used = read_hex(p, 6, &value);
    if (used == 0) return false;
    *address = value & ~1u;
    position_ = p + used;
    return true;
}

bool ArgumentReader::byte_count(uint32_t* count) {
    const char* p;
    if (!separator(&p)) return false;
    size_t used = read_hex(p, 8, count);
    if (used == 0) return false;
    position_ = p + used;
    return true;
}

bool ArgumentReader::file_name(std::string* name) {
    const char* p;
    if (!separator(&p)) return false;
    *name = p;
    while (*position_) ++position_;
    return true;
}

bool ArgumentReader::at_end() {
    while (*position_ == ' ') ++position_;
    return *position_ == '\0';
}

}  // namespace talvor::monitor
