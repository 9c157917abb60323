#include <gtest/gtest.h>

#include <vector>

#include "boardlib/formats/kv_formats.h"

namespace talvor::formats {
namespace {

using Words = std::vector<uint32_t>;

TEST(KvImageBuilderTest, EmptyImageIsMagicAndTerminator) {
    KvImageBuilder builder;
    EXPECT_EQ(builder.size_bytes(), 12u);
    EXPECT_EQ(builder.finish(), (Words{0x564B5F5F, 0xFFFFFFFF, 0}));
}

TEST(KvImageBuilderTest, OneFunctionRecord) {
    // <100> f { return; } with automatic nops: the return and one nop.
    KvImageBuilder builder;
    builder.begin_record(0x100);
    builder.add_word(0x002E0000);
    builder.add_word(0x00000000);
    EXPECT_EQ(builder.next_address(), 0x108u);
    EXPECT_EQ(builder.size_bytes(), 28u);
    EXPECT_EQ(builder.finish(), (Words{0x564B5F5F, 0x100, 8, 0x002E0000, 0, 0xFFFFFFFF, 0}));
}

TEST(KvImageBuilderTest, RecordsBytesAndRestart) {
    KvImageBuilder builder;
    EXPECT_FALSE(builder.has_open_record());
    builder.add_word(0x11111111);  // no record yet: opens one at 0
    EXPECT_TRUE(builder.has_open_record());
    const uint8_t five[] = {1, 2, 3, 4, 5};  // padded with three zero bytes
    builder.add_bytes(five);
    builder.begin_record(0x40);  // a jump of the location counter
    builder.begin_record(0x20);  // an empty record, then one moved back
    builder.add_bytes(std::span<const uint8_t>(five, 4));
    EXPECT_EQ(builder.finish(), (Words{0x564B5F5F, 0, 12, 0x11111111, 0x04030201, 0x00000005, 0x40,
                                       0, 0x20, 4, 0x04030201, 0xFFFFFFFF, 0}));
    // The builder starts over after finish.
    EXPECT_EQ(builder.finish(), (Words{0x564B5F5F, 0xFFFFFFFF, 0}));
}

}  // namespace
}  // namespace talvor::formats
