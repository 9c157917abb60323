// The converter's timing, the three-conversion selection delay, ibuf
// overwriting and the serial-port view in DSP cycles.
#include "board/zelkan/ad_converter.h"

#include <gtest/gtest.h>

#include "board/zelkan/serial_attachment.h"

namespace talvor::adboard {
namespace {

// Channel c is DC at 100 x c + 1, so a sample names its channel.
BoardDescription numbered_board(int ticks = 72) {
    BoardDescription board;
    board.ticks = ticks;
    for (int c = 0; c < kChannels; ++c) board.channels[c].offset = 100.0 * c + 1;
    return board;
}

TEST(AdConverter, ConvertsEveryTicksTimes100Nanoseconds) {
    AdConverter adc(numbered_board());
    EXPECT_EQ(adc.period_ns(), 7200u);
    EXPECT_TRUE(adc.IbufReady(0));  // converting since power-on
    adc.ReadIbuf(0);
    EXPECT_FALSE(adc.IbufReady(7199));
    EXPECT_EQ(adc.NextConversion(0), 7200u);
    EXPECT_EQ(adc.NextConversion(7199), 7200u);
    EXPECT_EQ(adc.NextConversion(7200), 14400u);
    EXPECT_TRUE(adc.IbufReady(7200));

    AdConverter slow(numbered_board(4097));
    EXPECT_EQ(slow.period_ns(), 409700u);
}

TEST(AdConverter, ObufSelectsTheConversionThreeLater) {
    AdConverter adc(numbered_board());
    const uint64_t t = 7200;
    // Conversions 0..2 convert the power-on selection, channel 0.
    std::vector<int> seen;
    for (int k = 0; k < 8; ++k) {
        const uint64_t now = k * t + 100;  // just after conversion k arrived
        ASSERT_TRUE(adc.IbufReady(now));
        adc.OnObufWrite(10 + k, now);
        seen.push_back(static_cast<int16_t>(adc.ReadIbuf(now)));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 1001, 1101, 1201, 1301, 1401}));
}

TEST(AdConverter, SelectionHoldsAndOnlySixBitsCount) {
    AdConverter adc(numbered_board());
    adc.OnObufWrite(64 + 5, 0);  // channel 5
    EXPECT_EQ(adc.ChannelOf(2), 0);
    EXPECT_EQ(adc.ChannelOf(3), 5);
    EXPECT_EQ(adc.ChannelOf(50), 5);  // until another selection
    // Two writes before one conversion: the later wins.
    adc.OnObufWrite(7, 51 * 7200);
    adc.OnObufWrite(9, 51 * 7200 + 10);
    EXPECT_EQ(adc.ChannelOf(54), 9);
}

TEST(AdConverter, UnreadConversionsAreOverwrittenAndCounted) {
    AdConverter adc(numbered_board());
    adc.ReadIbuf(0);
    adc.ReadIbuf(7200);
    EXPECT_EQ(adc.statistics().conversions_overwritten, 0u);
    // Read again only at conversion 5: 2, 3 and 4 were lost.
    EXPECT_TRUE(adc.IbufReady(5 * 7200));
    adc.ReadIbuf(5 * 7200 + 3000);
    EXPECT_EQ(adc.statistics().conversions_overwritten, 3u);
    EXPECT_EQ(adc.statistics().conversions_read, 3u);
    // Reading an empty ibuf gives the last word again and counts nothing.
    EXPECT_FALSE(adc.IbufReady(5 * 7200 + 5000));
    EXPECT_EQ(adc.ReadIbuf(5 * 7200 + 5000), 1u);
    EXPECT_EQ(adc.statistics().conversions_read, 3u);
    adc.ResetStatistics();
    adc.ReadIbuf(20 * 7200);  // the gap before the first read after a reset is forgiven
    EXPECT_EQ(adc.statistics().conversions_overwritten, 0u);
}

TEST(AdConverter, SamplesAreSignExtendedAndClipped) {
    BoardDescription board;
    board.channels[0].offset = -2;
    board.channels[1].offset = 50000;
    AdConverter adc(board);
    EXPECT_EQ(adc.ReadIbuf(0), 0xFFFFFFFEu);
    adc.OnObufWrite(1, 0);
    EXPECT_EQ(adc.ReadIbuf(3 * 7200), 32767u);
}

TEST(ZelkanSerial, WorksInDspCyclesOf80Nanoseconds) {
    ZelkanSerial port(numbered_board());
    port.Configure(0x030480);
    EXPECT_EQ(port.ioc(), 0x030480u);
    EXPECT_TRUE(port.InputFull(0));
    EXPECT_EQ(port.TakeInput(0), 1u);
    // 7200 ns is 90 cycles.
    EXPECT_FALSE(port.InputFull(89));
    EXPECT_EQ(port.NextEvent(0), 90u);
    EXPECT_TRUE(port.InputFull(90));
    // 73 ticks: 7300 ns, 91.25 cycles, so the event is due at cycle 92.
    ZelkanSerial odd(numbered_board(73));
    EXPECT_EQ(odd.NextEvent(0), 92u);
    // Looking at an empty ibuf changes nothing, so a program waiting for the
    // next conversion may sleep until NextEvent; touching the port does.
    port.TakeInput(90);
    const uint64_t before = port.Epoch();
    EXPECT_FALSE(port.InputFull(91));
    EXPECT_EQ(port.Epoch(), before);
    port.Output(3, 4, 92);
    EXPECT_NE(port.Epoch(), before);
}

}  // namespace
}  // namespace talvor::adboard
