// The library against a running talvord: what Init downloads, the refusals
// that write nothing, and the buffer handshake as the host sees it.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "acqlib/parameter_block.h"
#include "acqlib/program_image.h"
#include "talvor.h"
#include "testsupport/driver_fixture.h"
#include "zelkan.h"

namespace {

using talvor::zelkan::ProgramAvailable;
using talvor::zelkan::ProgramImage;

std::vector<uint8_t> dsp_bytes(uint32_t address, int count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    EXPECT_EQ(TALVOR_Get(address, bytes.data(), count), 1);
    return bytes;
}

uint32_t dsp_word(uint32_t address) {
    uint32_t word = 0;
    EXPECT_EQ(TALVOR_Get(address, &word, 4), 1);
    return word;
}

class LibraryOnBoard : public talvor::testing::DriverTest {};

TEST_F(LibraryOnBoard, RevisionAndPortFunctions) {
    EXPECT_EQ(ZELKAN_GetRev(), 231);
    EXPECT_EQ(ZELKAN_Rev, 231);
    // Closed: the port given back, nothing sent.
    EXPECT_EQ(ZELKAN_SetBaseio(0x300), 0x300);
    EXPECT_EQ(ZELKAN_GetBaseIo(), 0x300);
    EXPECT_EQ(ZELKAN_Open(), 1);
    EXPECT_EQ(ZELKAN_SetBaseIo(0x280), 1);
    EXPECT_EQ(ZELKAN_GetBaseio(), 0x280);
    EXPECT_EQ(ZELKAN_Close(), 1);
}

TEST_F(LibraryOnBoard, InitDownloadsProgramAndBlockAndLeavesTheDspHalted) {
    if (!ProgramAvailable()) GTEST_SKIP() << "this build carries no acquisition program";
    const int32_t list[] = {5, 6, 7, 8};
    ASSERT_EQ(ZELKAN_Init(4, 1500, 9, 0.9f, 0.1f, list), 1);
    EXPECT_EQ(TALVOR_Pcr() & 1, 0);
    // The code as the image carries it.
    const auto image = ProgramImage();
    const auto code = dsp_bytes(0, 0x100);
    EXPECT_EQ(std::memcmp(code.data(), image.data() + 3, 0x100), 0);
    // The block as the host built it, over the image's default block.
    EXPECT_EQ(dsp_word(0x100), std::bit_cast<uint32_t>(0.1f));
    EXPECT_EQ(dsp_word(0x104), std::bit_cast<uint32_t>(0.9f));
    EXPECT_EQ(dsp_word(0x108), 9u);
    EXPECT_EQ(dsp_word(0x10C), 0x1000u);
    EXPECT_EQ(dsp_word(0x110), 0x3EE0u);
    EXPECT_EQ(dsp_word(0x114), 0x3EE0u);
    EXPECT_EQ(dsp_word(0x118), 0x6DC0u);
    EXPECT_EQ(dsp_word(0x11C), 8u);
    EXPECT_EQ(dsp_word(0x11C + 12), 0x12Cu);
    EXPECT_EQ(dsp_word(0x11C + 16 * 3 + 12), 0x11Cu);
    EXPECT_EQ(dsp_word(0x11C + 16 * 4), 0u);
}

TEST_F(LibraryOnBoard, RefusedInitWritesNothing) {
    const int32_t list[64] = {};
    const int32_t too_many_points = 0x1000000 / (64 * 4);
    struct Case {
        int32_t channels, points, count;
    } cases[] = {{0, 100, 0}, {65, 100, 0}, {64, too_many_points, 0}, {4, 100, -1}};
    for (const auto& c : cases) {
        clear_port_log();
        EXPECT_EQ(ZELKAN_Init(c.channels, c.points, c.count, 0.9f, 0.1f, list), 0)
            << c.channels << " x " << c.points;
        EXPECT_TRUE(port_log().empty()) << c.channels << " x " << c.points;
    }
    EXPECT_EQ(ZELKAN_Init(2, 10, 0, 0.9f, 0.1f, nullptr), 0);
}

TEST_F(LibraryOnBoard, InitFailsWithoutAService) {
    driver_->stop();
    const int32_t list[] = {0};
    EXPECT_EQ(ZELKAN_Init(1, 10, 0, 0.9f, 0.1f, list), 0);
}

TEST_F(LibraryOnBoard, GetDataReadsTheNamedBufferAndClearsReady) {
    const int32_t list[] = {0, 1};
    // Halted DSP: the host plays the program's part in memory and PIR.
    ASSERT_EQ(ZELKAN_Init(2, 3, 0, 0.9f, 0.1f, list), ProgramAvailable() ? 1 : 0);
    if (!ProgramAvailable()) {
        // Without the program the block still matters to GetData.
        ASSERT_EQ(TALVOR_Init(), 1);
    }
    std::vector<int16_t> one(6), two(6);
    for (int i = 0; i < 6; ++i) {
        one[i] = static_cast<int16_t>(100 + i);
        two[i] = static_cast<int16_t>(-200 - i);
    }
    ASSERT_EQ(TALVOR_Put(one.data(), 0x1000, 12), 1);
    ASSERT_EQ(TALVOR_Put(two.data(), 0x100C, 12), 1);

    std::vector<int16_t> got(6);
    ASSERT_EQ(TALVOR_SetPir(2), 1);
    EXPECT_EQ(ZELKAN_GetData(3, got.data(), 12), 0);
    EXPECT_EQ(ZELKAN_GetData(0, got.data(), 12), 0);
    EXPECT_EQ(ZELKAN_IsReady(), 2);  // left as it was

    if (!ProgramAvailable()) return;  // the block was never downloaded
    EXPECT_EQ(ZELKAN_GetData(2, got.data(), 12), 1);
    EXPECT_EQ(got, two);
    EXPECT_EQ(ZELKAN_IsReady(), 0);
    ASSERT_EQ(TALVOR_SetPir(1), 1);
    EXPECT_EQ(ZELKAN_GetData(1, got.data(), 12), 1);
    EXPECT_EQ(got, one);
    EXPECT_EQ(ZELKAN_IsReady(), 0);
    ASSERT_EQ(TALVOR_SetPir(1), 1);
    EXPECT_EQ(ZELKAN_ClearReady(), 1);
    EXPECT_EQ(ZELKAN_IsReady(), 0);
    // No destination or a negative size: nothing is read, the buffer is taken.
    for (int32_t bytes : {12, -2}) {
        ASSERT_EQ(TALVOR_SetPir(1), 1);
        EXPECT_EQ(ZELKAN_GetData(1, bytes > 0 ? nullptr : got.data(), bytes), 1);
        EXPECT_EQ(ZELKAN_IsReady(), 0);
    }
    EXPECT_EQ(got, one);
}

TEST_F(LibraryOnBoard, StartAndStopRegisterSequences) {
    ASSERT_EQ(TALVOR_Init(), 1);
    ASSERT_EQ(TALVOR_SetPir(1), 1);
    clear_port_log();
    EXPECT_EQ(ZELKAN_Stop(), 1);
    EXPECT_EQ(port_writes(),
              (std::vector<std::string>{"out16 0x290 0x0000", "out16 0x28E 0x021A"}));
    ASSERT_EQ(TALVOR_SetPir(1), 1);
    clear_port_log();
    EXPECT_EQ(ZELKAN_Start(), 1);
    const auto writes = port_writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), "out16 0x290 0x0000");  // PIR cleared after Go
    EXPECT_EQ(TALVOR_Pcr() & 1, 1);
    EXPECT_EQ(ZELKAN_Stop(), 1);
    EXPECT_EQ(TALVOR_Pcr() & 1, 0);
}

}  // namespace
