// Loading a KV image that the calling program carries in its own memory.
#include <cstring>

#include "talvor.h"

namespace {

uint32_t word_at(const unsigned char* p) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

constexpr uint32_t kKvMagic = 0x564B5F5Fu;  // "__KV"
constexpr uint32_t kKvEndAddress = 0xFFFFFFFFu;

}  // namespace

extern "C" int TALVOR_KvHexLoad(const void* image) {
    TALVOR_Halt();
    const auto* p = static_cast<const unsigned char*>(image);
    if (word_at(p) != kKvMagic) return 0;
    p += 4;
    for (uint32_t address = word_at(p); address != kKvEndAddress; address = word_at(p)) {
        const uint32_t count = word_at(p + 4);
        // An empty record has nothing to write (and the driver refuses an
        // empty transfer).
        if (count != 0) TALVOR_Put(p + 8, address, static_cast<int>(count));
        p += 8 + count;
    }
    return 1;
}
