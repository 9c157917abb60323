/*
 * Tests TALVOR_CoffLoad on COFF files that coff_file builds in memory and make_file writes to
 * disk. Each test starts the DSP and clears the port log, runs the loader, then checks the printed
 * lines, that the DSP was halted, the block writes decoded from the port log, and the DSP memory
 * afterwards. The cases cover a whole program split into 2048-byte pieces, a section with no data
 * in the file, refused files that must write nothing, and a file cut off inside a section's data.
 */
#include <gtest/gtest.h>

#include "loader_fixture.h"
#include "talvor.h"

namespace talvor::loaders {
namespace {

using CoffLoadTest = LoaderTest;

// With uninitialised_size set, the header carries that size and raw-data offset 0, so the loader
// skips the section on its offset.
struct CoffSection {
    std::string name;
    uint32_t address;
    Bytes data;
    uint32_t uninitialised_size = 0;  // not 0: no data in the file, raw-data offset 0
};

// The defaults make a valid file; each test overrides one field to break it. Flags 0x0103 include
// the fully located bit 0x0002.
struct CoffShape {
    uint32_t magic = 0x162;
    uint32_t flags = 0x0103;  // fully located among other flags
    uint32_t optional_bytes = 28;
    int announced_sections = -1;  // -1: as many as given
};

// A COFF executable: file header, optional header, section table, then the
// sections' data in order.
Bytes coff_file(const std::vector<CoffSection>& sections, const CoffShape& shape = {}) {
    Bytes file;
    append_le32(file, shape.magic);
    append_le32(file, shape.announced_sections < 0
                          ? static_cast<uint32_t>(sections.size())
                          : static_cast<uint32_t>(shape.announced_sections));
    append_le32(file, 0x12345678);  // time stamp
    append_le32(file, 0);           // symbol table offset
    append_le32(file, 0);           // symbol count
    append_le32(file, shape.optional_bytes);
    append_le32(file, shape.flags);
    file.insert(file.end(), shape.optional_bytes, 0xAA);
    // Section data begins after the file header, the optional header and the 44-byte section
    // headers: with a 28-byte optional header and three sections that is 28 + 28 + 132 = 188.
    uint32_t data_offset = static_cast<uint32_t>(file.size() + 44 * sections.size());
    for (const CoffSection& section : sections) {
        Bytes name(section.name.begin(), section.name.end());
        // Shorter names are padded with NULs; an 8-character name fills the field with no
        // terminator.
        name.resize(8, 0);
        file.insert(file.end(), name.begin(), name.end());
        append_le32(file, section.address);
        append_le32(file, 0xDEAD0000);  // virtual address, not used
        if (section.uninitialised_size != 0) {
            append_le32(file, section.uninitialised_size);
            append_le32(file, 0);
        } else {
            append_le32(file, static_cast<uint32_t>(section.data.size()));
            append_le32(file, data_offset);
        }
        // Five more words complete the 44-byte header: 8 name bytes, four words, then these five.
        for (int unused = 0; unused < 5; ++unused) append_le32(file, 0xFFFFFFFF);
        data_offset += static_cast<uint32_t>(section.data.size());
    }
    for (const CoffSection& section : sections) {
        file.insert(file.end(), section.data.begin(), section.data.end());
    }
    return file;
}

// padded_name must already be 8 columns wide, as the loader's "%-8s" writes it.
std::string at_line(const char* address, const char* padded_name) {
    return std::string("           at 0x") + address + "      section " + padded_name + "      \n";
}

// Here .bss has size 0 with a real data offset, so the loader skips it on its size rather than on
// offset 0.
const std::vector<CoffSection> kProgram = {
    {".text", 0x20000, pattern(5000, 11)},
    {".bss", 0x500, {}},
    {"abcdefgh", 0x600, pattern(16, 77)},  // a name filling all 8 characters
};

TEST_F(CoffLoadTest, LoadsEverySectionInPieces) {
    const std::string path = make_file("prog.out", coff_file(kProgram));
    start_dsp();
    clear_port_log();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TALVOR_CoffLoad(path.c_str(), 1), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "       downloading " + path + " (COFF format) ...        \n" +
                  at_line("020000", ".text   ") + at_line("000500", ".bss    ") +
                  at_line("000600", "abcdefgh"));
    EXPECT_FALSE(dsp_running());
    // 5000 bytes go out as 2048 + 2048 + 904 at 0x20000, 0x20800 and 0x21000; .bss makes no write.
    EXPECT_EQ(block_writes(), (std::vector<BlockWrite>{
                                  {0x20000, 2048}, {0x20800, 2048}, {0x21000, 904}, {0x600, 16}}));
    EXPECT_EQ(dsp_memory(0x20000, 5000), kProgram[0].data);
    EXPECT_EQ(dsp_memory(0x600, 16), kProgram[2].data);
    EXPECT_EQ(dsp_memory(0x500, 4), Bytes(4, 0));

    ::testing::internal::CaptureStdout();
    // A second, quiet load of the same file succeeds and prints nothing.
    EXPECT_EQ(TALVOR_CoffLoad(path.c_str(), 0), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A section with no data in the file (raw-data offset 0) between .text and
// .data: it is announced, nothing is written for it, and the load goes on.
TEST_F(CoffLoadTest, SectionWithoutFileDataIsSkipped) {
    const std::vector<CoffSection> program = {
        {".text", 0x1000, pattern(3000, 5)},
        {".bss", 0x8000, {}, 0x10000},
        {".data", 0x20000, pattern(64, 99)},
    };
    const std::string path = make_file("bss.out", coff_file(program));
    start_dsp();
    clear_port_log();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TALVOR_CoffLoad(path.c_str(), 1), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "       downloading " + path + " (COFF format) ...        \n" +
                  at_line("001000", ".text   ") + at_line("008000", ".bss    ") +
                  at_line("020000", ".data   "));
    EXPECT_FALSE(dsp_running());
    // 3000 bytes split into 2048 + 952; the uninitialised .bss adds no write.
    EXPECT_EQ(block_writes(),
              (std::vector<BlockWrite>{{0x1000, 2048}, {0x1800, 952}, {0x20000, 64}}));
    EXPECT_EQ(dsp_memory(0x1000, 3000), program[0].data);
    EXPECT_EQ(dsp_memory(0x20000, 64), program[2].data);
    EXPECT_EQ(dsp_memory(0x8000, 64), Bytes(64, 0));
}

TEST_F(CoffLoadTest, RefusalsWriteNothing) {
    const Bytes good = coff_file(kProgram);
    const Bytes no_optional = coff_file(kProgram, {.optional_bytes = 0});
    // An optional header that announces more bytes than the file holds.
    Bytes huge_optional = no_optional;
    // Byte 23 is the top byte of the optional-header size at offset 20, so that size becomes
    // 0x7F000000 and the section table lies far past the file's end.
    huge_optional[23] = 0x7F;
    struct Case {
        const char* what;
        Bytes file;
        bool located_message;
    };
    // Only "not located" prints anything, and only when verbose. The short table cuts 20 bytes
    // into the second of three headers; 0x7FFFFFFF sections of 44 bytes cannot fit in the file.
    const Case cases[] = {
        {"empty file", {}, false},
        {"short header", Bytes(good.begin(), good.begin() + 27), false},
        {"wrong magic", coff_file(kProgram, {.magic = 0x163}), false},
        {"not located", coff_file(kProgram, {.flags = 0x0101}), true},
        {"short section table", Bytes(no_optional.begin(), no_optional.begin() + 28 + 44 + 20),
         false},
        {"more sections announced", coff_file({kProgram[2]}, {.announced_sections = 3}), false},
        {"huge section count", coff_file(kProgram, {.announced_sections = 0x7FFFFFFF}), false},
        {"optional header past the end", huge_optional, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = make_file("bad.out", c.file);
        // Each bad file is tried both quiet and verbose.
        for (int verbose = 0; verbose < 2; ++verbose) {
            start_dsp();
            clear_port_log();
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(TALVOR_CoffLoad(path.c_str(), verbose), 0);
            const std::string expected =
                verbose && c.located_message
                    ? "       error -> " + path + " not completely located    \n"
                    : "";
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
            EXPECT_FALSE(dsp_running());
            EXPECT_TRUE(block_writes().empty());
        }
    }
    start_dsp();
    // The missing file yields 0, yet the DSP is still halted, since the halt comes before the
    // open.
    EXPECT_EQ(TALVOR_CoffLoad((driver_->device_dir() + "/missing.out").c_str(), 1), 0);
    EXPECT_FALSE(dsp_running());
    EXPECT_EQ(dsp_memory(0x20000, 8), Bytes(8, 0));
}

TEST_F(CoffLoadTest, SectionCutShortByEndOfFile) {
    const Bytes whole = coff_file(kProgram);
    // Cut the file 3000 bytes into the first section's data.
    const std::size_t data_start = 28 + 28 + 3 * 44;
    const std::string path =
        make_file("cut.out", Bytes(whole.begin(), whole.begin() + data_start + 3000));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TALVOR_CoffLoad(path.c_str(), 1), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "       downloading " + path +
                                                            " (COFF format) ...        \n" +
                                                            at_line("020000", ".text   "));
    // With 3000 of 5000 bytes present, the second piece reads 952 of 2048 and the load stops, so
    // "abcdefgh" is never written.
    EXPECT_EQ(block_writes(), (std::vector<BlockWrite>{{0x20000, 2048}, {0x20800, 952}}));
    const Bytes landed = dsp_memory(0x20000, 5000);
    EXPECT_EQ(Bytes(landed.begin(), landed.begin() + 3000),
              Bytes(kProgram[0].data.begin(), kProgram[0].data.begin() + 3000));
    EXPECT_EQ(Bytes(landed.begin() + 3000, landed.end()), Bytes(2000, 0));
    EXPECT_EQ(dsp_memory(0x600, 16), Bytes(16, 0));
}

}  // namespace
}  // namespace talvor::loaders
