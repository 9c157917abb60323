/*
 * Pins the exact bytes and texts of every writer: dso_bytes, dsh_text, the ".dss", ".dsa" and
 * ".dsc" symbol tables, and write_file with read_file in a temporary directory. Expected outputs
 * are whole files, so any change in spacing, hex case or line breaks fails.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "boardlib/formats/kv_formats.h"

namespace talvor::formats {
namespace {

using Bytes = std::vector<uint8_t>;

// One record at 0x100 with 8 data bytes, then the terminator, as KvImageBuilder produces for a
// return and one nop.
const std::vector<uint32_t> kFunctionImage = {0x564B5F5F, 0x00000100, 0x00000008, 0x002E0000,
                                              0x00000000, 0xFFFFFFFF, 0x00000000};

TEST(DsoWriterTest, ImageThenPackedSymbolEntries) {
    const std::vector<uint32_t> empty = {0x564B5F5F, 0xFFFFFFFF, 0};
    // The magic word 0x564B5F5F comes out as bytes 5F 5F 4B 56.
    EXPECT_EQ(dso_bytes(empty, {}),
              (Bytes{0x5F, 0x5F, 0x4B, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

    const Symbol f[] = {{"f", 0x100, kTypeFunction}};
    const Bytes expected = {'_',  '_',  'K',  'V',  0x00, 0x01, 0x00, 0x00, 0x08, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x2E, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
                            0x00, 0x01, 0x00, 0x00, 0x40, 0x00, 'f',  0x00};
    EXPECT_EQ(dso_bytes(kFunctionImage, f), expected);

    const Symbol two[] = {{"x", 0xAABBCCDD, kTypeByte}, {"count", 7, kTypeConstant}};
    const Bytes bytes = dso_bytes(empty, two);
    const Bytes symbols(bytes.begin() + 12, bytes.end());
    // Each entry is an 8-byte header, the name and a NUL: "x" takes 10 bytes, and "count" takes 14
    // with length field 6.
    EXPECT_EQ(symbols, (Bytes{2, 0, 0xDD, 0xCC, 0xBB, 0xAA, 2, 0, 'x', 0,  // 10 bytes
                              6, 0, 7,    0,    0,    0,    1, 0, 'c', 'o', 'u', 'n', 't', 0}));
}

TEST(DshWriterTest, ImageAsCArray) {
    // The comment names the source via source_name ("prog" gives "prog.dsp"), and the array name
    // comes from array_name. Each word is eight upper-case hex digits after a 15-space indent.
    const char* expected =
        "/* hexified output from f.dsp */\n"
        "\n"
        "unsigned int f_dsh[] = {\n"
        "\n"
        "               0x564B5F5F,\n"
        "               0x00000100,\n"
        "               0x00000008,\n"
        "               0x002E0000,\n"
        "               0x00000000,\n"
        "               0xFFFFFFFF,\n"
        "               0x00000000,\n"
        "\n"
        "       };\n";
    EXPECT_EQ(dsh_text(kFunctionImage, "f.dsp"), expected);
    EXPECT_EQ(dsh_text(std::vector<uint32_t>{0x564B5F5F, 0xFFFFFFFF, 0}, "prog"),
              "/* hexified output from prog.dsp */\n\nunsigned int prog_dsh[] = {\n\n"
              "               0x564B5F5F,\n               0xFFFFFFFF,\n"
              "               0x00000000,\n\n       };\n");
}

// The names straddle 25 columns. Names are padded to 25 and followed by five spaces; a longer name
// is written whole and pushes the value right. Type 0x0300 is not one of the eight codes.
const Symbol kSymbols[] = {
    {"f", 0x100, kTypeFunction},
    {"a_name_of_exactly_25_char", 0xABCDEF, kTypeDspf},
    {"a_name_longer_than_twenty_five", 0xFFFFFFFF, kTypeLabel},
    {"odd", 0, 0x0300},
};

TEST(SymbolTableWriterTest, DssLines) {
    const char* expected =
        "Global symbol values from prog.dsp\n"
        "\n"
        "  f                             00000100    FUNC (0040)\n"
        "  a_name_of_exactly_25_char     00ABCDEF    DSPF (0010)\n"
        "  a_name_longer_than_twenty_five     FFFFFFFF    GOTO (0080)\n"
        "  odd                           00000000      NO TYPE  \n"
        "\n"
        "\n";
    EXPECT_EQ(dss_text(kSymbols, "prog"), expected);
    // An empty list still gives the header and the closing blank lines, and "a.b.c" is shown as
    // "a.dsp".
    EXPECT_EQ(dss_text({}, "a.b.c"), "Global symbol values from a.dsp\n\n\n\n");
}

TEST(SymbolTableWriterTest, DsaLines) {
    const char* expected =
        "constant /* global symbol values from prog.dsp */\n"
        "\n"
        "  f                             = 00000100,    /* FUNC (0040) */\n"
        "  a_name_of_exactly_25_char     = 00ABCDEF,    /* DSPF (0010) */\n"
        "  a_name_longer_than_twenty_five     = FFFFFFFF,    /* GOTO (0080) */\n"
        "  odd                           = 00000000,    /*   NO TYPE   */\n"
        "\n"
        "       ;\n";
    EXPECT_EQ(dsa_text(kSymbols, "prog.dsp"), expected);
}

TEST(SymbolTableWriterTest, DscLines) {
    const char* expected =
        "/* global symbol values from prog.dsp */\n"
        "\n"
        "#define DSP_f                             0x00000100L     /* FUNC (0040) */\n"
        "#define DSP_a_name_of_exactly_25_char     0x00ABCDEFL     /* DSPF (0010) */\n"
        "#define DSP_a_name_longer_than_twenty_five     0xFFFFFFFFL     /* GOTO (0080) */\n"
        "#define DSP_odd                           0x00000000L     /*   NO TYPE   */\n"
        "\n"
        "\n";
    // Every header names the ".dsp" source, whatever ending the input had.
    EXPECT_EQ(dsc_text(kSymbols, "prog.x"), expected);
}

TEST(WriteFileTest, WritesBytesAndTextAndReportsFailure) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("formats_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string object = (dir / "p.dso").string();
    const std::string text = (dir / "p.dss").string();
    std::string error;

    const Bytes bytes = {0, 1, 2, 0xFF};
    ASSERT_TRUE(write_file(object, bytes, &error)) << error;
    EXPECT_EQ(read_file(object, &error), bytes);
    ASSERT_TRUE(write_file(text, std::string_view("line\n"), &error)) << error;
    EXPECT_EQ(read_file(text, &error), (Bytes{'l', 'i', 'n', 'e', '\n'}));

    // Rewriting with an empty span truncates the file to 0 bytes and exercises the no-write
    // branch.
    ASSERT_TRUE(write_file(object, Bytes{}, &error)) << error;  // an empty file
    EXPECT_EQ(read_file(object, &error), Bytes{});

    // A parent directory that does not exist makes fopen fail for both the write and the read, and
    // each message must contain the path.
    const std::string missing = (dir / "no_such_dir" / "p.dso").string();
    EXPECT_FALSE(write_file(missing, bytes, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(read_file(missing, &error).has_value());
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace talvor::formats
