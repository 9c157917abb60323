// The ".dso" object: the KV image followed by the packed symbol section.
#include <algorithm>
#include <cstring>

#include "boardlib/formats/kv_formats.h"

namespace talvor::formats {
namespace {

// Every multi-byte field of a ".dso" is little-endian, so the low byte goes first.
void put_u16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The shifts 0, 8, 16 and 24 emit the bytes in rising significance.
void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// There is no bounds check here; the caller must make sure two bytes remain at `at`.
uint16_t get_u16(std::span<const uint8_t> bytes, std::size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Callers check that four bytes remain before calling this.
uint32_t get_u32(std::span<const uint8_t> bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// The message is stored only when the caller passed a string. The result is always nullopt, so
// each failure path can simply return this call.
std::optional<DsoContents> refuse(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return std::nullopt;
}

}  // namespace

std::vector<uint8_t> dso_bytes(std::span<const uint32_t> image_words,
                               std::span<const Symbol> symbols) {
    std::vector<uint8_t> out;
    // The reserve covers only the image; the symbol entries grow the vector beyond it.
    out.reserve(image_words.size() * 4);
    for (uint32_t word : image_words) put_u32(out, word);
    for (const Symbol& symbol : symbols) {
        // The length field is 16 bits wide and counts the NUL.
        const std::size_t length = std::min<std::size_t>(symbol.name.size(), 0xFFFE);
        put_u16(out, static_cast<uint16_t>(length + 1));
        put_u32(out, symbol.value);
        put_u16(out, symbol.type);
        out.insert(out.end(), symbol.name.begin(), symbol.name.begin() + length);
        out.push_back(0);
    }
    return out;
}

// Walks the records as address word, byte count and count/4 data words, until the address
// 0xFFFFFFFF. It rebuilds the image words with the magic and a terminator, then reads symbol
// entries up to the end of the file.
std::optional<DsoContents> read_dso(std::span<const uint8_t> file_bytes, std::string* error) {
    const std::size_t size = file_bytes.size();
    if (size < 4 || get_u32(file_bytes, 0) != kKvMagic) {
        return refuse(error, "not a KV object (no \"__KV\" at its start)");
    }
    DsoContents contents;
    contents.image_words.push_back(kKvMagic);
    std::size_t at = 4;
    for (;;) {
        // Comparing the remaining size cannot wrap, because at never passes size at these checks.
        if (size - at < 4) return refuse(error, "KV image ends before its end marker");
        const uint32_t address = get_u32(file_bytes, at);
        at += 4;
        if (address == kKvEndAddress) break;
        if (size - at < 4) return refuse(error, "KV image ends inside a record header");
        const uint32_t count = get_u32(file_bytes, at);
        at += 4;
        // The count is in bytes, but the data is copied as 32-bit words, so it must be whole
        // words.
        if (count % 4 != 0) {
            // at - 8 is the offset of this record's address word.
            return refuse(error, "KV record at offset " + std::to_string(at - 8) +
                                     " has a byte count that is not a multiple of 4");
        }
        if (size - at < count) return refuse(error, "KV image ends inside a record's data");
        contents.image_words.push_back(address);
        contents.image_words.push_back(count);
        for (uint32_t k = 0; k < count; k += 4) {
            contents.image_words.push_back(get_u32(file_bytes, at + k));
        }
        at += count;
    }
    // The terminator's count word is always stored as 0, whatever the file holds there.
    contents.image_words.push_back(kKvEndAddress);
    contents.image_words.push_back(0);
    // The count word after the end marker is always written; a file that
    // stops right after the marker simply has no symbols.
    at = std::min(size, at + 4);

    // The symbol section runs to the end of the file and has no count.
    while (at < size) {
        // The entry's start offset is kept for the error messages.
        const std::size_t entry = at;
        // The header is 8 bytes: u16 name length, u32 value, u16 type.
        if (size - at < 8) {
            return refuse(error,
                          "symbol entry at offset " + std::to_string(entry) + " is cut short");
        }
        const uint16_t length = get_u16(file_bytes, at);
        const uint32_t value = get_u32(file_bytes, at + 2);
        const uint16_t type = get_u16(file_bytes, at + 6);
        at += 8;
        // The length includes the NUL. For example, 0xFFFF with only 2 bytes left is refused.
        if (length > size - at) {
            return refuse(error, "symbol entry at offset " + std::to_string(entry) +
                                     " has a name running past the end of the file");
        }
        // Testing length == 0 first keeps at + length - 1 from pointing before the name.
        if (length == 0 || file_bytes[at + length - 1] != 0) {
            return refuse(error, "symbol entry at offset " + std::to_string(entry) +
                                     " has a name not ended by NUL");
        }
        const char* name = reinterpret_cast<const char*>(file_bytes.data() + at);
        // strnlen stops at the first NUL, so an embedded NUL shortens the name, but `at` still
        // skips the full length.
        contents.symbols.push_back(Symbol{std::string(name, strnlen(name, length)), value, type});
        at += length;
    }
    return contents;
}

}  // namespace talvor::formats
