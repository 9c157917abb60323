#include "board/sim/program_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "boardlib/formats/kv_formats.h"

namespace talvor::board::sim {
namespace {

constexpr uint32_t kCoffMagic = 0x162;
constexpr uint32_t kCoffLocated = 0x0002;
constexpr size_t kCoffHeader = 28;
constexpr size_t kCoffSection = 44;

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

struct Block {
    uint32_t address;
    size_t offset;  // in the file
    size_t size;
};

// Every block is checked against the file first, so a bad file loads nothing.
bool CoffBlocks(const std::vector<uint8_t>& bytes, std::vector<Block>* blocks, std::string* error) {
    if (bytes.size() < kCoffHeader || U32(bytes, 0) != kCoffMagic) {
        *error = "neither a KV object nor a COFF executable";
        return false;
    }
    if ((U32(bytes, 24) & kCoffLocated) == 0) {
        *error = "COFF file is not completely located";
        return false;
    }
    const uint64_t sections = U32(bytes, 4);
    const uint64_t table = kCoffHeader + uint64_t{U32(bytes, 20)};
    if (table + sections * kCoffSection > bytes.size()) {
        *error = "COFF section table is cut short";
        return false;
    }
    for (uint64_t i = 0; i < sections; ++i) {
        const size_t at = static_cast<size_t>(table + i * kCoffSection);
        const Block block{U32(bytes, at + 8), U32(bytes, at + 20), U32(bytes, at + 16)};
        // Raw data at offset 0 means none in the file (an uninitialised
        // section): there is nothing to load for it.
        if (block.offset == 0) continue;
        if (block.size != 0 &&
            (block.offset > bytes.size() || block.size > bytes.size() - block.offset)) {
            *error = "COFF section " + std::to_string(i) + " lies beyond the end of the file";
            return false;
        }
        blocks->push_back(block);
    }
    return true;
}

// The largest program file worth reading: a located executable whose
// sections fill the whole 16 MiB of DSP memory, with room for its headers,
// symbols and line numbers. Anything bigger is not a program for this DSP.
constexpr uint64_t kMaxProgramFileBytes = 32u << 20;

// Reads a program file, refusing anything that is not a regular file (a
// device such as /dev/zero would be read without end) or that is larger
// than any program file can be.
std::optional<std::vector<uint8_t>> ReadProgramBytes(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = std::string("cannot open: ") + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        *error = "not a regular file";
        return std::nullopt;
    }
    auto too_large = [&] {
        *error = "file too large for a DSP program (more than " +
                 std::to_string(kMaxProgramFileBytes >> 20) + " MiB)";
        std::fclose(file);
        return std::nullopt;
    };
    if (static_cast<uint64_t>(info.st_size) > kMaxProgramFileBytes) return too_large();
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t chunk[65536];
    size_t got = 0;
    // The size is checked again while reading: the file may grow meanwhile.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > kMaxProgramFileBytes) return too_large();
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *error = "cannot read the file";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

bool LoadProgramFile(const std::string& path, DspProcessor& dsp, std::string* kind,
                     std::map<std::string, uint32_t>* symbols, std::string* error) {
    auto bytes = ReadProgramBytes(path, error);
    if (!bytes) return false;
    if (bytes->size() >= 4 && U32(*bytes, 0) == formats::kKvMagic) {
        auto contents = formats::read_dso(*bytes, error);
        if (!contents) return false;
        const std::vector<uint32_t>& words = contents->image_words;
        size_t i = 1;
        while (i + 1 < words.size() && words[i] != 0xFFFFFFFFu) {
            const uint32_t address = words[i];
            const uint32_t count = words[i + 1];
            i += 2;
            for (uint32_t k = 0; k < count / 4 && i < words.size(); ++k, ++i) {
                dsp.write32(address + 4 * k, words[i]);
            }
        }
        for (const formats::Symbol& symbol : contents->symbols)
            (*symbols)[symbol.name] = symbol.value;
        *kind = "KV object";
        return true;
    }
    std::vector<Block> blocks;
    if (!CoffBlocks(*bytes, &blocks, error)) return false;
    for (const Block& block : blocks) {
        if (block.size != 0)
            dsp.write_block(block.address, bytes->data() + block.offset, block.size);
    }
    *kind = "COFF executable";
    return true;
}

}  // namespace talvor::board::sim
