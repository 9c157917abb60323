/*
 * Tests read_dso. It reads back what dso_bytes wrote, accepts a file that ends right after the end
 * marker, and refuses a table of malformed files. Each refusal is checked for a key phrase in the
 * message, and also with no error string passed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "boardlib/formats/kv_formats.h"

namespace talvor::formats {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The empty record at 0x2000 must come back as an address with count 0. A symbol value of
// 0xFFFFFFFF must not be taken as an end marker.
TEST(ReadDsoTest, ReadsWhatTheWriterWrote) {
    KvImageBuilder builder;
    builder.begin_record(0x100);
    builder.add_word(0x002E0000);
    builder.add_word(0);
    builder.begin_record(0x2000);
    builder.begin_record(0x80);
    builder.add_word(0x12345678);
    const std::vector<uint32_t> image = builder.finish();
    const std::vector<Symbol> symbols = {
        {"f", 0x100, kTypeFunction}, {"table", 0x80, kTypeWord}, {"k", 0xFFFFFFFF, kTypeConstant}};

    std::string error;
    auto contents = read_dso(dso_bytes(image, symbols), &error);
    ASSERT_TRUE(contents.has_value()) << error;
    EXPECT_EQ(contents->image_words, image);
    EXPECT_EQ(contents->symbols, symbols);

    // With no symbols, the file ends at the terminator's count word.
    contents = read_dso(dso_bytes(image, {}), &error);
    ASSERT_TRUE(contents.has_value()) << error;
    EXPECT_TRUE(contents->symbols.empty());
}

TEST(ReadDsoTest, FileEndingAtTheEndMarkerHasNoSymbols) {
    // The four characters '_','_','K','V' are kKvMagic in little-endian order. The count word
    // after the marker is missing, yet the image still gets its 0.
    const Bytes bytes = {'_', '_', 'K', 'V', 0xFF, 0xFF, 0xFF, 0xFF};
    std::string error;
    const auto contents = read_dso(bytes, &error);
    ASSERT_TRUE(contents.has_value()) << error;
    EXPECT_EQ(contents->image_words, (std::vector<uint32_t>{0x564B5F5F, 0xFFFFFFFF, 0}));
    EXPECT_TRUE(contents->symbols.empty());
}

TEST(ReadDsoTest, RefusesMalformedFiles) {
    // good_entry is 10 bytes: length 2 ('f' plus NUL), value 0x00000100, type 0x0040, then the
    // name.
    const Bytes empty_image = {'_', '_', 'K', 'V', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    const Bytes good_entry = {2, 0, 0, 1, 0, 0, 0x40, 0, 'f', 0};
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message_part;
    };
    // "record header cut" stops two bytes into the count. "huge name length" claims 0xFFFF with 2
    // bytes left. In the last case the bad entry starts at 12 + 10 = 22, the offset the message
    // must name.
    const Case cases[] = {
        {"empty file", {}, "not a KV object"},
        {"wrong magic", {'_', '_', 'K', 'W', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, "not a KV"},
        {"magic only", {'_', '_', 'K', 'V'}, "end marker"},
        {"record header cut", {'_', '_', 'K', 'V', 0, 1, 0, 0, 8, 0}, "record header"},
        {"record data cut", {'_', '_', 'K', 'V', 0, 1, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4}, "data"},
        {"no end marker", {'_', '_', 'K', 'V', 0, 1, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4}, "end marker"},
        {"odd count", {'_', '_', 'K', 'V', 0, 1, 0, 0, 3, 0, 0, 0, 1, 2, 3, 0}, "multiple of 4"},
        {"entry header cut", concat(concat(empty_image, good_entry), {2, 0, 0, 1, 0}), "cut short"},
        {"name past end", concat(empty_image, {5, 0, 0, 1, 0, 0, 0x40, 0, 'a', 'b', 0}),
         "past the end"},
        {"huge name length", concat(empty_image, {0xFF, 0xFF, 0, 1, 0, 0, 0x40, 0, 'a', 0}),
         "past the end"},
        {"name without NUL", concat(empty_image, {2, 0, 0, 1, 0, 0, 0x40, 0, 'a', 'b'}), "NUL"},
        {"zero name length", concat(empty_image, {0, 0, 0, 1, 0, 0, 0x40, 0}), "NUL"},
        {"bad entry after a good one",
         concat(concat(empty_image, good_entry), {3, 0, 0, 1, 0, 0, 0x40, 0, 'a', 'b', 'c'}),
         "offset 22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(read_dso(c.bytes, &error).has_value());
        EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
        // A null error pointer must still give a refusal, not a crash.
        EXPECT_FALSE(read_dso(c.bytes, nullptr).has_value());
    }
}

}  // namespace
}  // namespace talvor::formats
