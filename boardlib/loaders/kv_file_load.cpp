// Loading a KV object file (".dso"): the image at its start, block by block.
#include <cstdio>

#include "boardlib/loaders/file_transfer.h"
#include "talvor.h"

namespace {

constexpr uint32_t kKvMagic = 0x564B5F5Fu;  // "__KV"
constexpr uint32_t kKvEndAddress = 0xFFFFFFFFu;

// Walks the blocks after the magic; false when the file ends before the
// end marker (the image is then incomplete).
bool load_blocks(std::FILE* file, int verbose) {
    for (;;) {
        uint32_t address;
        if (!talvor::loaders::read_le32(file, &address)) return false;
        if (address == kKvEndAddress) return true;
        uint32_t count;
        if (!talvor::loaders::read_le32(file, &count)) return false;
        if (verbose && count != 0) {
            std::printf("           at 0x%06lX      nbytes = 0x%lX \n",
                        static_cast<unsigned long>(address), static_cast<unsigned long>(count));
        }
        if (!talvor::loaders::copy_to_dsp(file, address, count)) return false;
    }
}

}  // namespace

extern "C" int TALVOR_KvLoad(const char* file_name, int verbose) {
    TALVOR_Halt();
    std::FILE* file = std::fopen(file_name, "rb");
    if (file == nullptr) return 0;
    uint32_t magic;
    if (!talvor::loaders::read_le32(file, &magic) || magic != kKvMagic) {
        std::fclose(file);
        return 0;
    }
    if (verbose) std::printf("       downloading %s (KV format) ... \n", file_name);
    const bool complete = load_blocks(file, verbose);
    std::fclose(file);
    return complete ? 1 : 0;
}
