// KV images, ".dso" objects and the text forms of the assembler's outputs
// (".dsh", ".dss", ".dsa", ".dsc"): the one place where these layouts are
// written and read.
#ifndef TALVOR_BOARDLIB_FORMATS_KV_FORMATS_H
#define TALVOR_BOARDLIB_FORMATS_KV_FORMATS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvor::formats {

// "__KV" read as a little-endian word.
inline constexpr uint32_t kKvMagic = 0x564B5F5Fu;
// Address word that ends an image; the writers follow it with a count of 0.
inline constexpr uint32_t kKvEndAddress = 0xFFFFFFFFu;
// Largest image (magic, records and terminator) the assembler may produce.
inline constexpr std::size_t kMaxImageBytes = 65520;

// Symbol type codes; each is a single bit.
inline constexpr uint16_t kTypeConstant = 0x0001;
inline constexpr uint16_t kTypeByte = 0x0002;
inline constexpr uint16_t kTypeWord = 0x0004;
inline constexpr uint16_t kTypeLong = 0x0008;
inline constexpr uint16_t kTypeDspf = 0x0010;
inline constexpr uint16_t kTypeIeee = 0x0020;
inline constexpr uint16_t kTypeFunction = 0x0040;
inline constexpr uint16_t kTypeLabel = 0x0080;

struct Symbol {
    std::string name;
    uint32_t value = 0;
    uint16_t type = 0;

    friend bool operator==(const Symbol&, const Symbol&) = default;
};

// Names derived from the input file name as the user typed it. Everything
// from the first "." of the last path component on is replaced by the new
// ending, or the ending is appended when that component has no ".".
//   source_name("filter.dsp") == "filter.dsp", source_name("prog") == "prog.dsp"
//   replace_extension("filter.x.dsp", ".dso") == "filter.dso"
std::string replace_extension(std::string_view input_as_typed, std::string_view ext);
std::string source_name(std::string_view input_as_typed);
// The C array name of a ".dsh": the file's own name (no directory, which
// could not stand in an identifier) with "_dsh" as its ending.
std::string array_name(std::string_view input_as_typed);

// "CONS (0001)" ... "GOTO (0080)" for the eight codes, "  NO TYPE  " otherwise.
const char* symbol_type_text(uint16_t type);

// Builds a KV image word by word. The image starts with the magic; records
// are opened with begin_record and filled with add_word/add_bytes; finish()
// patches the open record's count and appends the terminator.
class KvImageBuilder {
  public:
    KvImageBuilder();

    // Opens a new record at a DSP byte address (closing the current one).
    void begin_record(uint32_t address);
    // Appends one little-endian data word to the open record. Without an
    // open record, one is opened at next_address().
    void add_word(uint32_t word);
    // Appends bytes in DSP memory order, zero-padded to a multiple of 4.
    void add_bytes(std::span<const uint8_t> bytes);

    // True while a record is open.
    bool has_open_record() const { return open_record_count_index_ != 0; }
    // DSP address just past the open record's data (0 before any record).
    uint32_t next_address() const { return next_address_; }
    // Size in bytes of the image as finish() would return it.
    std::size_t size_bytes() const { return (words_.size() + 2) * 4; }

    // Returns the finished image: magic, records, 0xFFFFFFFF, 0. The builder
    // starts over with an empty image afterwards.
    std::vector<uint32_t> finish();

  private:
    std::vector<uint32_t> words_;
    std::size_t open_record_count_index_ = 0;  // 0: no record open
    uint32_t next_address_ = 0;
};

// The ".dso" file: the image words little-endian, then one packed entry per
// symbol (u16 name length with NUL, u32 value, u16 type, name, NUL).
std::vector<uint8_t> dso_bytes(std::span<const uint32_t> image_words,
                               std::span<const Symbol> symbols);

// The ".dsh" text: the image as a C array of 32-bit words.
std::string dsh_text(std::span<const uint32_t> image_words, std::string_view input_as_typed);

// Symbol tables: ".dss" (read back by the monitor), ".dsa" (a constant
// statement of the assembler's language), ".dsc" (C #define lines).
std::string dss_text(std::span<const Symbol> symbols, std::string_view input_as_typed);
std::string dsa_text(std::span<const Symbol> symbols, std::string_view input_as_typed);
std::string dsc_text(std::span<const Symbol> symbols, std::string_view input_as_typed);

// Writes a whole file (binary, replacing any old one). On failure returns
// false and, when error is given, stores a message naming the file.
bool write_file(const std::string& path, std::span<const uint8_t> bytes, std::string* error);
bool write_file(const std::string& path, std::string_view text, std::string* error);

struct DsoContents {
    // From the magic to the terminator's count word (always 0xFFFFFFFF, 0).
    std::vector<uint32_t> image_words;
    std::vector<Symbol> symbols;
};

// Reads a ".dso" held in memory. Refuses (nullopt, message in *error) a
// missing magic, an image cut short, a record count that is not a multiple
// of 4, and a symbol entry that is cut short, whose name runs past the end
// of the file or whose last name byte is not NUL.
std::optional<DsoContents> read_dso(std::span<const uint8_t> file_bytes, std::string* error);

// Reads a whole file into memory; nullopt and a message when it cannot.
std::optional<std::vector<uint8_t>> read_file(const std::string& path, std::string* error);

}  // namespace talvor::formats

#endif
