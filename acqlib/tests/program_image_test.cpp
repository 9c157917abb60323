// The acquisition program image as the library carries it: one section at 0
// of 1308 bytes, the code in the first 64 words, the default block behind it.
#include "acqlib/program_image.h"

#include <gtest/gtest.h>

#include <bit>

#include "acqlib/parameter_block.h"

namespace talvor::zelkan {
namespace {

TEST(ProgramImage, OneSectionOf1308BytesAtZero) {
    ASSERT_TRUE(ProgramAvailable());
    const auto image = ProgramImage();
    ASSERT_EQ(image.size_bytes(), kImageBytes);
    EXPECT_EQ(image[0], 0x564B5F5Fu);  // "__KV"
    EXPECT_EQ(image[1], 0u);
    EXPECT_EQ(image[2], kSectionBytes);
    EXPECT_EQ(image[3 + kSectionBytes / 4], 0xFFFFFFFFu);
    EXPECT_EQ(image[4 + kSectionBytes / 4], 0u);
    EXPECT_EQ(kParameterAddress + kParameterBytes, kSectionBytes);
}

TEST(ProgramImage, CodeSetsThePortAndLoopsWithinItsWords) {
    const auto image = ProgramImage();
    const auto word = [&](uint32_t address) { return image[3 + address / 4]; };
    // ioc = 0x030480 among the first words.
    bool ioc_set = false;
    for (uint32_t a = 0; a < 0x20; a += 4) ioc_set = ioc_set || word(a) == 0x17630480u;
    EXPECT_TRUE(ioc_set);
    // The last code word jumps back into the code: nothing runs into the block.
    uint32_t last_goto = 0;
    for (uint32_t a = 0; a < 0x100; a += 4) {
        if ((word(a) >> 29) == 5) last_goto = word(a);  // 24-bit goto, H 0
    }
    ASSERT_NE(last_goto, 0u);
    EXPECT_LT(last_goto & 0xFFFF, 0x100u);
}

TEST(ProgramImage, DefaultParameterBlock) {
    const auto image = ProgramImage();
    const auto word = [&](uint32_t address) { return image[3 + address / 4]; };
    EXPECT_EQ(word(0x100), std::bit_cast<uint32_t>(0.1f));
    EXPECT_EQ(word(0x104), std::bit_cast<uint32_t>(0.9f));
    EXPECT_EQ(word(0x108), 0u);
    EXPECT_EQ(word(0x10C), 0x1000u);
    EXPECT_EQ(word(0x110), 0x1800u);
    EXPECT_EQ(word(0x114), 0x1800u);
    EXPECT_EQ(word(0x118), 0x2000u);
    // The ring of channels 0 and 1, as ZELKAN_Init would enter that list.
    const int32_t list[] = {0, 1};
    ParameterBlock block{};
    ASSERT_TRUE(BuildParameterBlock({2, 0x200, 0, 0.9f, 0.1f, list}, &block));
    for (uint32_t offset = kRingOffset; offset < kParameterBytes; offset += 4) {
        EXPECT_EQ(word(kParameterAddress + offset), BlockWord(block, offset)) << offset;
    }
}

}  // namespace
}  // namespace talvor::zelkan
