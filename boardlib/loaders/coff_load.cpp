// Loading a fully located COFF executable: every section's raw data goes to
// its physical address.
#include <cstdio>
#include <cstring>
#include <vector>

#include "boardlib/loaders/file_transfer.h"
#include "talvor.h"

namespace {

using talvor::loaders::le32;

constexpr uint32_t kCoffMagic = 0x162;
constexpr uint32_t kFullyLocated = 0x0002;
constexpr std::size_t kFileHeaderBytes = 28;
constexpr std::size_t kSectionHeaderBytes = 44;

struct Section {
    char name[9];
    uint32_t physical_address;
    uint32_t size;
    uint32_t data_offset;
};

Section section_at(const unsigned char* header) {
    Section section{};
    std::memcpy(section.name, header, 8);  // NUL-padded, not always NUL-ended
    section.physical_address = le32(header + 8);
    section.size = le32(header + 16);
    section.data_offset = le32(header + 20);
    return section;
}

long file_size(std::FILE* file) {
    const long here = std::ftell(file);
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return size;
}

// Reads the section table after the file and optional headers; empty with
// ok false when the file holds fewer bytes than announced.
std::vector<Section> read_sections(std::FILE* file, uint32_t count, uint32_t optional_bytes,
                                   bool* ok) {
    *ok = false;
    const long size = file_size(file);
    const unsigned long long table_start = kFileHeaderBytes + optional_bytes;
    const unsigned long long table_bytes =
        static_cast<unsigned long long>(count) * kSectionHeaderBytes;
    // A count that the file cannot hold is refused before any memory is
    // taken for it.
    if (size < 0 || table_start + table_bytes > static_cast<unsigned long long>(size)) return {};
    if (std::fseek(file, static_cast<long>(table_start), SEEK_SET) != 0) return {};
    std::vector<unsigned char> table(table_bytes);
    if (std::fread(table.data(), 1, table.size(), file) != table.size()) return {};
    std::vector<Section> sections;
    sections.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        sections.push_back(section_at(table.data() + i * kSectionHeaderBytes));
    }
    *ok = true;
    return sections;
}

// Returns 1 when every section was loaded whole, else 0.
int load(std::FILE* file, const char* file_name, int verbose) {
    unsigned char header[kFileHeaderBytes];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) return 0;
    if (le32(header) != kCoffMagic) return 0;
    if ((le32(header + 24) & kFullyLocated) == 0) {
        if (verbose) std::printf("       error -> %s not completely located    \n", file_name);
        return 0;
    }
    bool ok;
    const std::vector<Section> sections =
        read_sections(file, le32(header + 4), le32(header + 20), &ok);
    if (!ok) return 0;

    if (verbose) std::printf("       downloading %s (COFF format) ...        \n", file_name);
    for (const Section& section : sections) {
        if (verbose) {
            std::printf("           at 0x%06lX      section %-8s      \n",
                        static_cast<unsigned long>(section.physical_address), section.name);
        }
        // Offset 0 is where the file header lies: such a section (.bss and
        // the like) has no data in the file, so nothing is written for it.
        if (section.size == 0 || section.data_offset == 0) continue;
        // Data that lies past the end of the file is a truncated program.
        if (std::fseek(file, static_cast<long>(section.data_offset), SEEK_SET) != 0) return 0;
        if (!talvor::loaders::copy_to_dsp(file, section.physical_address, section.size)) {
            return 0;
        }
    }
    return 1;
}

}  // namespace

extern "C" int TALVOR_CoffLoad(const char* file_name, int verbose) {
    TALVOR_Halt();
    std::FILE* file = std::fopen(file_name, "rb");
    if (file == nullptr) return 0;
    const int result = load(file, file_name, verbose);
    std::fclose(file);
    return result;
}
