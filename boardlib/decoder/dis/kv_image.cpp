/*
 * Turns a byte span into a KvImage: after the magic, it reads little-endian records of address,
 * byte count and data, keeping each record's whole 32-bit words, until the address 0xFFFFFFFF. At
 * the first fault it stops, sets error (naming the record address where there is one), and keeps
 * the records read so far.
 */
#include "kv_image.h"

#include <cstdio>

namespace talvor::dis {
namespace {

constexpr uint32_t kMagic = 0x564B5F5F;  // "__KV"
constexpr uint32_t kEndAddress = 0xFFFFFFFF;

uint32_t ReadU32(std::span<const uint8_t> bytes, std::size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

std::string Describe(const char* what, uint32_t address) {
    char text[96];
    std::snprintf(text, sizeof text, "%s (record at 0x%06X)", what, static_cast<unsigned>(address));
    return text;
}

}  // namespace

KvImage ParseKvImage(std::span<const uint8_t> bytes) {
    KvImage image;
    if (bytes.size() < 4 || ReadU32(bytes, 0) != kMagic) {
        image.error = "not a KV image (no \"__KV\" at the start)";
        return image;
    }
    std::size_t offset = 4;
    while (true) {
        // offset never passes bytes.size(), since it grows only after checks, so these
        // subtractions cannot wrap.
        if (bytes.size() - offset < 4) {
            image.error = "the image ends before its end marker";
            return image;
        }
        const uint32_t address = ReadU32(bytes, offset);
        if (address == kEndAddress) return image;  // the count is not needed
        if (bytes.size() - offset < 8) {
            image.error = Describe("the image ends inside a record header", address);
            return image;
        }
        KvRecord record;
        record.address = address;
        record.byte_count = ReadU32(bytes, offset + 4);
        offset += 8;
        if (record.byte_count > bytes.size() - offset) {
            image.error = Describe("the record's data runs past the end of the file", address);
            return image;
        }
        // Trailing bytes of a count not divisible by 4 are left out: a count of 10 yields two
        // words, the record is still kept, and parsing stops with an error.
        for (uint32_t i = 0; i + 4 <= record.byte_count; i += 4) {
            record.words.push_back(ReadU32(bytes, offset + i));
        }
        offset += record.byte_count;
        const bool partial_word = record.byte_count % 4 != 0;
        image.records.push_back(std::move(record));
        if (partial_word) {
            image.error = Describe("byte count is not a multiple of 4", address);
            return image;
        }
    }
}

}  // namespace talvor::dis
