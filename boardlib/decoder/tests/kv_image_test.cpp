// Reading KV images for talvor-dis, and its listing layout.
#include "kv_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "listing.h"

namespace talvor::dis {
namespace {

// Least significant byte first, as the images store words.
void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Each inner vector is written as given: a record's address and byte count, then its data words.
// The byte count is not checked against the words, so tests can build damaged records.
// `terminated` adds the 0xFFFFFFFF, 0 end marker.
std::vector<uint8_t> Image(const std::vector<std::vector<uint32_t>>& records_with_headers,
                           bool terminated = true) {
    std::vector<uint8_t> bytes = {'_', '_', 'K', 'V'};
    for (const auto& words : records_with_headers) {
        for (uint32_t w : words) PutU32(bytes, w);
    }
    if (terminated) {
        PutU32(bytes, 0xFFFFFFFF);
        PutU32(bytes, 0);
    }
    return bytes;
}

TEST(KvImage, ReadsRecordsUntilTheEndMarker) {
    std::vector<uint8_t> bytes =
        Image({{0x100, 12, 0x00000000, 0x003E0000, 0x12345678}, {0x400, 0}, {0x200, 4, 7}});
    PutU32(bytes, 0xDEADBEEF);  // symbol section after the marker is not read
    const KvImage image = ParseKvImage(bytes);
    EXPECT_EQ(image.error, "");
    ASSERT_EQ(image.records.size(), 3u);
    EXPECT_EQ(image.records[0].address, 0x100u);
    EXPECT_EQ(image.records[0].words, (std::vector<uint32_t>{0, 0x003E0000, 0x12345678}));
    EXPECT_TRUE(image.records[1].words.empty());
    EXPECT_EQ(image.records[2].words, (std::vector<uint32_t>{7}));
}

TEST(KvImage, DamagedImagesKeepWhatWasReadAndSayWhy) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::size_t records;
        const char* error_part;
    };
    // Byte count 8 but only 6 data bytes remain, so this record is not kept.
    std::vector<uint8_t> short_data = Image({{0x100, 8, 1, 2}}, false);
    short_data.resize(short_data.size() - 2);
    std::vector<uint8_t> cut_header = Image({{0x100, 4, 1}}, false);
    // A second header of which only the address is present; the first record is kept.
    PutU32(cut_header, 0x200);
    std::vector<uint8_t> odd_count = Image({{0x100, 4, 1}}, false);
    PutU32(odd_count, 0x200);
    // Byte count 6 with six bytes present: both records are kept and the error names the count.
    PutU32(odd_count, 6);
    PutU32(odd_count, 0x11111111);
    odd_count.push_back(0x22);
    odd_count.push_back(0x22);
    const Case cases[] = {
        {{}, 0, "not a KV image"},
        {{'_', '_', 'K', 'X', 0xFF, 0xFF, 0xFF, 0xFF}, 0, "not a KV image"},
        {Image({{0x100, 4, 1}}, false), 1, "before its end marker"},
        {short_data, 0, "runs past the end"},
        {cut_header, 1, "inside a record header"},
        {odd_count, 2, "not a multiple of 4"},
    };
    for (const Case& c : cases) {
        const KvImage image = ParseKvImage(c.bytes);
        EXPECT_EQ(image.records.size(), c.records) << c.error_part;
        EXPECT_NE(image.error.find(c.error_part), std::string::npos) << image.error;
    }
}

TEST(KvImage, HugeByteCountIsRejectedNotRead) {
    // The count is far past the bytes present, so the parser must report it rather than try to
    // read that much.
    const std::vector<uint8_t> bytes = Image({{0x100, 0xFFFFFFF0}}, false);
    const KvImage image = ParseKvImage(bytes);
    EXPECT_TRUE(image.records.empty());
    EXPECT_NE(image.error.find("runs past the end"), std::string::npos);
}

TEST(Listing, RecordLayout) {
    KvRecord record;
    record.address = 0x100;
    record.byte_count = 12;
    record.words = {0x00000000, 0x003E0000, 0x08000000};
    char* text = nullptr;
    std::size_t size = 0;
    // open_memstream gathers the output in memory; text and size are valid only after fclose.
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    WriteRecord(out, record);
    std::fclose(out);
    // Header with a 6-digit address and an 8-digit byte count, a blank line, one line per word at
    // address + 4i, then a blank line. 0x08000000 decodes to the empty line.
    EXPECT_EQ(std::string(text, size),
              " Record at 000100, nbytes = 0x0000000C\n"
              "\n"
              "  000100:[00000000] nop\n"
              "  000104:[003E0000] ireturn\n"
              "  000108:[08000000] \n"
              "\n");
    std::free(text);
}

}  // namespace
}  // namespace talvor::dis
