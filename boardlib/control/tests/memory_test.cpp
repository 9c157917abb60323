// Block transfers of DSP memory through the running service.
#include <numeric>
#include <vector>

#include "talvor.h"
#include "testsupport/driver_fixture.h"

namespace {

// Each test starts from an initialised board, so every transfer goes through an open channel.
class MemoryTest : public talvor::testing::DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_EQ(TALVOR_Init(), 1);
    }
};

TEST_F(MemoryTest, PutThenGetRoundTripsAtAnyAddress) {
    // Three addresses, one of them high; iota seeds the pattern with the low byte of the address
    // so each round writes different data.
    for (uint32_t address : {0x0u, 0x1236u, 0xFFF000u}) {
        std::vector<uint8_t> out(4096);
        std::iota(out.begin(), out.end(), static_cast<uint8_t>(address));
        ASSERT_EQ(TALVOR_Put(out.data(), address, static_cast<int>(out.size())), 1);
        std::vector<uint8_t> in(out.size());
        ASSERT_EQ(TALVOR_Get(address, in.data(), static_cast<int>(in.size())), 1);
        EXPECT_EQ(in, out) << std::hex << address;
    }
}

// Transfers move 16-bit words: a count of 5 moves two words, leaving in[4] and in[5] at 9, and a
// count of 1 moves no word.
TEST_F(MemoryTest, OddCountsMoveWholeWordsAndLeaveTheLastByte) {
    uint8_t out[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(TALVOR_Put(out, 0x100, 5), 1);
    uint8_t in[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_EQ(TALVOR_Get(0x100, in, 5), 1);
    EXPECT_EQ(std::vector<uint8_t>(in, in + 6), (std::vector<uint8_t>{1, 2, 3, 4, 9, 9}))
        << "the fifth byte was neither written nor read";
    uint8_t one = 7;
    EXPECT_EQ(TALVOR_Put(&one, 0x200, 1), 1);
    EXPECT_EQ(TALVOR_Get(0x200, in, 1), 1);
    // in[0] still holds 1 from the previous read, so nothing was written or read.
    EXPECT_EQ(in[0], 1) << "a 1-byte read moves nothing";
}

TEST_F(MemoryTest, EmptyAndImpossibleTransfersAreRefused) {
    uint8_t buffer[4] = {};
    // A zero count returns 0 in both directions.
    EXPECT_EQ(TALVOR_Put(buffer, 0x100, 0), 0);
    EXPECT_EQ(TALVOR_Get(0x100, buffer, 0), 0);
    EXPECT_EQ(TALVOR_Get(0x100, buffer, -4), 0) << "a negative count is refused, not sent";
    EXPECT_EQ(TALVOR_Pcr() & 0xFFFF, 0x21A) << "the channel still works";
}

TEST_F(MemoryTest, LargeTransferInOneRequest) {
    std::vector<uint8_t> out(1 << 20);
    // One MiB with a pattern shifted every 512 bytes by i >> 9, so a block landing at the wrong
    // place shows up.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    ASSERT_EQ(TALVOR_Put(out.data(), 0x10000, static_cast<int>(out.size())), 1);
    std::vector<uint8_t> in(out.size());
    ASSERT_EQ(TALVOR_Get(0x10000, in.data(), static_cast<int>(in.size())), 1);
    EXPECT_EQ(in, out);
    auto log = port_log();
    // The last logged port access is the Get: 1 MiB is 524288 16-bit words, read in one ins16 at
    // 0x284.
    EXPECT_EQ(log.back(), "ins16 0x284 count 524288") << "not split";
}

}  // namespace
