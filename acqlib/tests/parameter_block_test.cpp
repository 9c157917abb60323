// The parameter block as the DSP program reads it: fields, the rotated ring
// and its links, buffer addresses, and the setups the board cannot run.
#include "acqlib/parameter_block.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace talvor::zelkan {
namespace {

// Builds a block with coeff 0.9 and scale 0.1 and expects it to be accepted. The list is taken by
// value, so its data pointer stays valid for the whole BuildParameterBlock call.
ParameterBlock build(std::vector<int32_t> list, int32_t points = 100, int32_t count = 0) {
    ParameterBlock block{};
    AcquisitionSetup setup{
        static_cast<int32_t>(list.size()), points, count, 0.9f, 0.1f, list.data()};
    EXPECT_TRUE(BuildParameterBlock(setup, &block));
    return block;
}

// Each ring entry is 16 bytes, or four 32-bit words: word 0 holds the channel and word 3 the link.
// For example, entry 1 word 3 is at kRingOffset + 16 + 12.
uint32_t ring_word(const ParameterBlock& block, int entry, int word) {
    return BlockWord(block, kRingOffset + 16 * entry + 4 * word);
}

// Entry i holds list[(i + 3) % n], so with four channels entry 0 gets list[3] = 3. Each link is
// the entry address 16 bytes further on, and the last link, 0x11C, points back to the first entry.
TEST(ParameterBlock, FourChannelsEnterTheRingRotatedByThreePlaces) {
    const ParameterBlock block = build({0, 1, 2, 3});
    const uint32_t channels[] = {3, 0, 1, 2};
    const uint32_t links[] = {0x12C, 0x13C, 0x14C, 0x11C};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ring_word(block, i, 0), channels[i]) << "entry " << i;
        EXPECT_EQ(ring_word(block, i, 1), 0u);
        EXPECT_EQ(ring_word(block, i, 2), 0u);
        EXPECT_EQ(ring_word(block, i, 3), links[i]) << "entry " << i;
    }
    // Entries past the list stay zero, links included, so nothing reachable from the ring lies
    // beyond entry n - 1.
    for (int i = 4; i < 64; ++i) {
        for (int w = 0; w < 4; ++w) EXPECT_EQ(ring_word(block, i, w), 0u) << i << "/" << w;
    }
}

// (i + 3) % 5 gives entry 0 list[3] = 12 and entry 2 list[0] = 40. The channel values themselves
// play no part in the order.
TEST(ParameterBlock, RotationFollowsTheListNotTheChannelNumbers) {
    const ParameterBlock five = build({40, 7, 63, 12, 5});
    const uint32_t expected[] = {12, 5, 40, 7, 63};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ring_word(five, i, 0), expected[i]) << i;
    EXPECT_EQ(ring_word(five, 4, 3), kRingAddress);

    // (0 + 3) % 2 = 1, so entry 0 takes list[1] = 4.
    const ParameterBlock two = build({9, 4});  // three places round a ring of two is one
    EXPECT_EQ(ring_word(two, 0, 0), 4u);
    EXPECT_EQ(ring_word(two, 1, 0), 9u);
}

// (0 + 3) % 1 = 0: the only entry holds the only channel, and its link returns to itself.
TEST(ParameterBlock, OneChannelLinksToItself) {
    const ParameterBlock block = build({17});
    EXPECT_EQ(ring_word(block, 0, 0), 17u);
    EXPECT_EQ(ring_word(block, 0, 3), kRingAddress);
    EXPECT_EQ(ring_word(block, 1, 3), 0u);
}

TEST(ParameterBlock, SixtyFourChannelsFillTheRing) {
    std::vector<int32_t> list(64);
    for (int i = 0; i < 64; ++i) list[i] = 63 - i;
    const ParameterBlock block = build(list);
    // Entry 62 gets list[(62 + 3) % 64] = list[1] = 62.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(ring_word(block, i, 0), uint32_t(63 - (i + 3) % 64));
    EXPECT_EQ(ring_word(block, 63, 3), kRingAddress);
    // A full ring of 64 entries ends exactly at the block's end, so the ring is the block's last
    // part.
    EXPECT_EQ(kRingOffset + 64 * 16, kParameterBytes);
}

// 4 channels x 1500 points x 2 bytes = 12000 = 0x2EE0. Buffer 1 runs from 0x1000 to 0x3EE0, and
// buffer 2 starts where buffer 1 ends, reaching 0x3EE0 + 0x2EE0 = 0x6DC0.
TEST(ParameterBlock, FieldsAndBufferAddressesFor4By1500) {
    const ParameterBlock block = build({0, 1, 2, 3}, 1500, 9);
    EXPECT_EQ(BlockWord(block, kScaleOffset), std::bit_cast<uint32_t>(0.1f));
    EXPECT_EQ(BlockWord(block, kCoeffOffset), std::bit_cast<uint32_t>(0.9f));
    EXPECT_EQ(BlockWord(block, kCountOffset), 9u);
    EXPECT_EQ(BlockWord(block, kBuffer1StartOffset), 0x1000u);
    EXPECT_EQ(BlockWord(block, kBuffer1EndOffset), 0x3EE0u);
    EXPECT_EQ(BlockWord(block, kBuffer2StartOffset), 0x3EE0u);
    EXPECT_EQ(BlockWord(block, kBuffer2EndOffset), 0x6DC0u);
}

TEST(ParameterBlock, RefusesWhatTheBoardCannotRunAndLeavesTheBlockAlone) {
    std::vector<int32_t> ok(64, 0);
    std::vector<int32_t> bad_high = {0, 64};
    std::vector<int32_t> bad_low = {-1};
    // 64 channels x 65504 points x 2 bytes x 2 buffers ends exactly at 16 MiB.
    const int32_t fitting = (0x1000000 - 0x1000) / (64 * 2 * 2);
    // Setup fields are in the order channels, points, count, coeff, scale, list.
    struct Case {
        const char* what;
        AcquisitionSetup setup;
        bool accepted;
    } cases[] = {
        {"no channels", {0, 10, 0, 0, 0, ok.data()}, false},
        {"65 channels", {65, 10, 0, 0, 0, ok.data()}, false},
        {"negative channels", {-4, 10, 0, 0, 0, ok.data()}, false},
        {"no list", {4, 10, 0, 0, 0, nullptr}, false},
        {"channel 64", {2, 10, 0, 0, 0, bad_high.data()}, false},
        {"channel -1", {1, 10, 0, 0, 0, bad_low.data()}, false},
        {"no points", {4, 0, 0, 0, 0, ok.data()}, false},
        {"negative points", {4, -10, 0, 0, 0, ok.data()}, false},
        {"negative count", {4, 10, -1, 0, 0, ok.data()}, false},
        {"buffers fill memory exactly", {64, fitting, 0, 0, 0, ok.data()}, true},
        {"one row more", {64, fitting + 1, 0, 0, 0, ok.data()}, false},
        {"product beyond 32 bits", {64, 0x7FFFFFFF, 0, 0, 0, ok.data()}, false},
    };
    // Each block is pre-filled with 0xA5, so a refused call that wrote anything would show in byte
    // 0. Only refusals are checked for this; accepted blocks are not inspected.
    for (const auto& c : cases) {
        ParameterBlock block;
        block.fill(0xA5);
        EXPECT_EQ(BuildParameterBlock(c.setup, &block), c.accepted) << c.what;
        if (!c.accepted) {
            EXPECT_EQ(block[0], 0xA5) << c.what;
        }
    }
}

}  // namespace
}  // namespace talvor::zelkan
