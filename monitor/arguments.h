#pragma once
// The argument readers of the command line. Each reader leaves the position
// where it was when it fails, so an optional argument may simply be missing.
#include <cstdint>
#include <string>

namespace talvor::monitor {

class SymbolTable;

// Reads a hexadecimal number: leading '0' characters are skipped and do not
// count, then at most max_digits digits. Returns characters used, 0 if none.
size_t read_hex(const char* text, int max_digits, uint32_t* value);

class ArgumentReader {
  public:
    explicit ArgumentReader(const char* text) : position_(text) {}

    // A type letter (b, w, l, f, i) right at the position, without separator.
    bool type_letter(uint8_t* type);
    // A separator, then a symbol name that the table knows or a hex address
    // of at most 6 digits (made even).
    bool address(const SymbolTable& symbols, uint32_t* address);
    // A separator, then a hex byte count of at most 8 digits.
    bool byte_count(uint32_t* count);
    // A separator, then the rest of the text.
    bool file_name(std::string* name);
    // Nothing but blanks left.
    bool at_end();

  private:
    bool separator(const char** after) const;
    const char* position_;
};

}  // namespace talvor::monitor
