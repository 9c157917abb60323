// Minimal reader of a KV image (the start of a ".dso" file): the magic
// "__KV", then records of (u32 address, u32 byte count, data) ended by the
// address 0xFFFFFFFF. All integers little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace talvor::dis {

struct KvRecord {
    uint32_t address = 0;
    uint32_t byte_count = 0;
    std::vector<uint32_t> words;  // the whole 32-bit words of the data
};

struct KvImage {
    std::vector<KvRecord> records;
    // Empty when the image is complete; otherwise what is wrong with it. The
    // records read before the fault are kept.
    std::string error;
};

KvImage ParseKvImage(std::span<const uint8_t> bytes);

}  // namespace talvor::dis
