/*
 * Tests for the board's host port window, run on a default-configured board that the tests expect
 * to answer at kBase. Latching a 24-bit address through ADDR_HI and ADDR_LO sets where DATA
 * transfers go in processor memory. Each 16-bit DATA access then steps the address onward. A
 * DATA_LO write is held until the high half arrives. Ports with no board or no register behind
 * them read as all ones, and a select port chooses which processor the window reaches.
 */
#include "board/host_interface.h"

#include <gtest/gtest.h>

#include "board/port_backends.h"
#include "talvor_ioctl.h"

namespace talvor::board {
namespace {

constexpr uint32_t kBase = 0x280;

class HostInterfaceTest : public ::testing::Test {
  protected:
    // The address is split across two ports: 0x123456 goes out as 0x0012 to ADDR_HI, then 0x3456
    // to ADDR_LO.
    void latch(uint32_t address) {
        board.out16(kBase + TALVOR_ADDR_HI, static_cast<uint16_t>(address >> 16));
        board.out16(kBase + TALVOR_ADDR_LO, static_cast<uint16_t>(address));
    }
    HostInterface board{BoardConfig{}};
};

TEST_F(HostInterfaceTest, DataPortStreamsWordsAndStepsTheAddress) {
    latch(0x123456);
    board.out16(kBase + TALVOR_DATA, 0xBEEF);
    board.out16(kBase + TALVOR_DATA, 0x1234);
    // The two halfwords land at 0x123456 and 0x123458, low half first, so the long read gives
    // 0x1234BEEF.
    EXPECT_EQ(board.processor(0).read32(0x123456), 0x1234BEEFu);
    latch(0x123456);
    EXPECT_EQ(board.in16(kBase + TALVOR_DATA), 0xBEEF);
    EXPECT_EQ(board.in16(kBase + TALVOR_DATA), 0x1234);
}

TEST_F(HostInterfaceTest, LongWriteCommitsLowThenHighAtOnce) {
    latch(0x100);
    board.out16(kBase + TALVOR_DATA_LO, 0x5678);
    EXPECT_EQ(board.processor(0).read32(0x100), 0u) << "nothing lands before the high half";
    board.out16(kBase + TALVOR_DATA, 0x1234);
    EXPECT_EQ(board.processor(0).read32(0x100), 0x12345678u);
    // The next DATA write is a plain 16-bit write again, after the long word.
    board.out16(kBase + TALVOR_DATA, 0xAAAA);
    // The committed long word moved the address on by 4, so this halfword lands at 0x104 rather
    // than 0x102.
    EXPECT_EQ(board.processor(0).read16(0x104), 0xAAAA);
}

TEST_F(HostInterfaceTest, RegistersKeepWhatIsWrittenAndOtherPortsFloat) {
    board.out16(kBase + TALVOR_PCR, 0x21A);
    board.out16(kBase + TALVOR_PIR, 0x8001);
    EXPECT_EQ(board.in16(kBase + TALVOR_PCR), 0x21A);
    EXPECT_EQ(board.in16(kBase + TALVOR_PIR), 0x8001);
    EXPECT_EQ(board.in16(0x300 + TALVOR_PCR), 0xFFFF) << "no board at 0x300";
    EXPECT_EQ(board.in16(kBase + 30), 0xFFFF) << "undecoded port in the window";
}

TEST_F(HostInterfaceTest, AddressWrapsAtTheTopOfMemory) {
    latch(0xFFFFFE);
    board.out16(kBase + TALVOR_DATA, 0x1111);
    board.out16(kBase + TALVOR_DATA, 0x2222);
    EXPECT_EQ(board.processor(0).read16(0xFFFFFE), 0x1111);
    // The address is 24 bits wide: stepping past 0xFFFFFE wraps to 0.
    EXPECT_EQ(board.processor(0).read16(0), 0x2222);
}

TEST(HostInterfaceSelect, SelectPortChoosesAmongFourProcessors) {
    HostInterface board{BoardConfig{4, kBase, 0x2A0}};
    for (uint8_t cpu = 0; cpu < 4; ++cpu) {
        board.out8(0x2A0, cpu);
        board.out16(kBase + TALVOR_PIR, static_cast<uint16_t>(0x10 + cpu));
    }
    for (int cpu = 0; cpu < 4; ++cpu) EXPECT_EQ(board.processor(cpu).pir, 0x10 + cpu);
    board.out8(0x2A0, 7);  // no such processor: the interface addresses nothing
    EXPECT_EQ(board.in16(kBase + TALVOR_PIR), 0xFFFF);
    board.out8(0x2A1, 2);  // not the select port
    // The write to 0x2A1 is ignored, so 7 stays selected.
    EXPECT_EQ(board.selected(), 7);
}

TEST(FloatingBusTest, ReadsAllOnes) {
    FloatingBus bus;
    uint8_t buffer[4] = {};
    // Two 16-bit reads fill all four bytes of the buffer.
    bus.in16_string(0x284, buffer, 2);
    EXPECT_EQ(bus.in16(0x28E), 0xFFFF);
    for (uint8_t byte : buffer) EXPECT_EQ(byte, 0xFF);
}

}  // namespace
}  // namespace talvor::board
