/*
 * Tests TALVOR_KvLoad on ".dso" files, one made by formats::dso_bytes from a KvImageBuilder image
 * and the others assembled by hand from the magic, address and count headers and the end marker.
 * Each case checks the result, the verbose lines, that the DSP was halted, the block writes
 * decoded from the port log and, where data was written, DSP memory. Files that end before the end
 * marker must return 0, yet whatever was read before the end is still written.
 */
#include <gtest/gtest.h>

#include "boardlib/formats/kv_formats.h"
#include "loader_fixture.h"
#include "talvor.h"

namespace talvor::loaders {
namespace {

using KvLoadTest = LoaderTest;

// One block header as load_blocks reads it: address, then byte count, each little-endian.
Bytes header(uint32_t address, uint32_t count) {
    Bytes bytes;
    append_le32(bytes, address);
    append_le32(bytes, count);
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// These bytes, read little-endian, form the loader's kKvMagic.
const Bytes kMagic = {'_', '_', 'K', 'V'};
const Bytes kEnd = {0xFF, 0xFF, 0xFF, 0xFF};

TEST_F(KvLoadTest, LoadsBlocksInPiecesAndIgnoresSymbols) {
    const Bytes big = pattern(5000, 3);
    const Bytes small = pattern(12, 50);
    formats::KvImageBuilder builder;
    builder.begin_record(0x12340);
    builder.add_bytes(big);
    builder.begin_record(0x900);  // empty record: no line, no write
    builder.begin_record(0x40);
    builder.add_bytes(small);
    const formats::Symbol symbols[] = {{"main", 0x12340, formats::kTypeFunction}};
    // Loading stops at the image's end marker, so the symbols passed to dso_bytes cause no writes.
    const std::string path = make_file("prog.dso", formats::dso_bytes(builder.finish(), symbols));

    start_dsp();
    clear_port_log();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TALVOR_KvLoad(path.c_str(), 1), 1);
    // 5000 is 0x1388 and 12 is 0xC; the empty record prints no line because the loader reports
    // only nonzero counts.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "       downloading " + path +
                  " (KV format) ... \n"
                  "           at 0x012340      nbytes = 0x1388 \n"
                  "           at 0x000040      nbytes = 0xC \n");
    EXPECT_FALSE(dsp_running());
    EXPECT_EQ(block_writes(), (std::vector<BlockWrite>{
                                  {0x12340, 2048}, {0x12B40, 2048}, {0x13340, 904}, {0x40, 12}}));
    EXPECT_EQ(dsp_memory(0x12340, 5000), big);
    EXPECT_EQ(dsp_memory(0x40, 12), small);

    // Quiet without the verbose flag.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TALVOR_KvLoad(path.c_str(), 0), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(KvLoadTest, OutcomesOfOddFiles) {
    struct Case {
        const char* what;
        Bytes file;
        int result;
        std::vector<BlockWrite> writes;
        const char* output;  // after the "downloading" line; null: nothing printed
    };
    const Bytes data = pattern(3000, 7);
    // Bytes after the end marker are never read. "ends after an address" has a full 4-byte address
    // but no count, so its first block is written and the result is 0. "ends inside data" has 2500
    // of 3000 bytes: 2048, then 452.
    const Case cases[] = {
        {"end marker only", concat({kMagic, kEnd}), 1, {}, ""},
        {"end marker and count", concat({kMagic, kEnd, Bytes(4, 0)}), 1, {}, ""},
        {"empty block", concat({kMagic, header(0x200, 0), kEnd}), 1, {}, ""},
        {"empty file", {}, 0, {}, nullptr},
        {"wrong magic",
         concat({{'_', '_', 'K', 'v'}, header(0x200, 4), Bytes(4, 1), kEnd}),
         0,
         {},
         nullptr},
        // Files that end before the end marker: the load is incomplete.
        {"magic only", kMagic, 0, {}, ""},
        {"ends in an address", concat({kMagic, {0x00, 0x02}}), 0, {}, ""},
        {"ends after an address",
         concat({kMagic, header(0x200, 4), Bytes(4, 1), {0, 3, 0, 0}}),
         0,
         {{0x200, 4}},
         "           at 0x000200      nbytes = 0x4 \n"},
        // A block cut short: what was read is written, nothing more.
        {"ends inside data",
         concat({kMagic, header(0x1000, 3000), Bytes(data.begin(), data.begin() + 2500)}),
         0,
         {{0x1000, 2048}, {0x1800, 452}},
         "           at 0x001000      nbytes = 0xBB8 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = make_file("odd.dso", c.file);
        start_dsp();
        clear_port_log();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(TALVOR_KvLoad(path.c_str(), 1), c.result);
        const std::string output = ::testing::internal::GetCapturedStdout();
        if (c.output == nullptr) {
            EXPECT_EQ(output, "");
        } else {
            EXPECT_EQ(output, "       downloading " + path + " (KV format) ... \n" + c.output);
        }
        EXPECT_FALSE(dsp_running());
        EXPECT_EQ(block_writes(), c.writes);
    }
    // The cut block's bytes landed up to the end of the file and no further.
    const Bytes landed = dsp_memory(0x1000, 3000);
    EXPECT_EQ(Bytes(landed.begin(), landed.begin() + 2500),
              Bytes(data.begin(), data.begin() + 2500));
    EXPECT_EQ(Bytes(landed.begin() + 2500, landed.end()), Bytes(500, 0));

    start_dsp();
    // A missing file yields 0 with the DSP still halted.
    EXPECT_EQ(TALVOR_KvLoad((driver_->device_dir() + "/missing.dso").c_str(), 1), 0);
    EXPECT_FALSE(dsp_running());
}

}  // namespace
}  // namespace talvor::loaders
