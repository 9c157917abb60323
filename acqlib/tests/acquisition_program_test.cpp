// The acquisition program itself, on a modelled DSP with the A/D board model
// on its serial port: channel order through the rotated ring, the filter,
// decimation, the double buffers and PIR, compared with samples worked out
// independently from the signal definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "acqlib/tests/acquisition_rig.h"
#include "acqlib/tests/reference_acquisition.h"

namespace talvor::zelkan::testing {
namespace {

// Finds where the program's first conversion fell (it depends on how many
// words the program runs before its first read) and checks every sample
// against the reference from there; nullopt when no start matches.
std::optional<uint64_t> matching_start(const ReferenceSetup& reference,
                                       const std::vector<int16_t>& got, int tolerance = 1) {
    for (uint64_t first = 0; first < 16; ++first) {
        const auto want = ReferenceSamples(reference, first, got.size());
        bool same = true;
        for (size_t i = 0; i < got.size() && same; ++i) {
            same = std::abs(got[i] - want[i]) <= tolerance;
        }
        if (same) return first;
    }
    return std::nullopt;
}

std::vector<int16_t> append(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Channel c: DC at 100 x c - 3000, except the sines given.
adboard::BoardDescription dc_board() {
    adboard::BoardDescription board;
    for (int c = 0; c < adboard::kChannels; ++c) board.channels[c].offset = 100.0 * c - 3000;
    return board;
}

double dc_input(int c, uint64_t) {
    return 100.0 * c - 3000;
}

TEST(AcquisitionProgram, RowsFollowTheChannelListThroughTheRotatedRing) {
    const std::vector<int> list = {5, 2, 9, 0, 63};
    const int32_t list32[] = {5, 2, 9, 0, 63};
    AcquisitionRig rig(dc_board(), {5, 8, 0, 0.0f, 1.0f, list32});
    ASSERT_TRUE(rig.built());
    ASSERT_EQ(rig.RunUntilPir(), 1);
    const auto buffer = rig.Buffer(1);
    // Unfiltered: from the second row on every sample is its channel's level
    // (the first row still holds the power-on selection for three entries).
    for (size_t row = 1; row < 8; ++row) {
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(buffer[row * list.size() + i], 100 * list[i] - 3000) << row << "," << i;
        }
    }
    ReferenceSetup reference{list, 0, 0.0f, 1.0f, 7200, dc_input};
    EXPECT_TRUE(matching_start(reference, buffer));
    EXPECT_EQ(rig.port().converter().statistics().conversions_overwritten, 0u);
}

TEST(AcquisitionProgram, OneChannelAndAllSixtyFour) {
    for (int n : {1, 64}) {
        std::vector<int> list(n);
        std::vector<int32_t> list32(n);
        for (int i = 0; i < n; ++i) list[i] = list32[i] = (i * 37 + 11) % 64;
        AcquisitionRig rig(dc_board(), {n, 4, 0, 0.0f, 1.0f, list32.data()});
        ASSERT_EQ(rig.RunUntilPir(), 1) << n;
        const auto buffer = rig.Buffer(1);
        for (int i = 0; i < n; ++i) EXPECT_EQ(buffer[3 * n + i], 100 * list[i] - 3000) << n;
        ReferenceSetup reference{list, 0, 0.0f, 1.0f, 7200, dc_input};
        EXPECT_TRUE(matching_start(reference, buffer)) << n;
    }
}

TEST(AcquisitionProgram, FilteredAndDecimatedSignals) {
    // A sine, a square and noise, filtered with a decay of 0.9 per conversion
    // at unit gain, one sample every 5 conversions of each channel.
    adboard::BoardDescription board = dc_board();
    auto& sine = board.channels[3];
    sine.waveform = adboard::Waveform::kSine;
    sine.amplitude = 12000;
    sine.frequency = 300;
    sine.offset = 500;
    auto& square = board.channels[40];
    square.waveform = adboard::Waveform::kSquare;
    square.amplitude = 8000;
    square.frequency = 170;
    square.offset = 0;
    const auto input = [](int c, uint64_t t) {
        const double s = t * 1e-9;
        if (c == 3) return 500 + 12000 * std::sin(2 * std::numbers::pi * std::fmod(300 * s, 1.0));
        if (c == 40) return std::fmod(170 * s, 1.0) < 0.5 ? 8000.0 : -8000.0;
        return 100.0 * c - 3000;
    };
    const std::vector<int> list = {3, 40, 7};
    const int32_t list32[] = {3, 40, 7};
    AcquisitionRig rig(board, {3, 50, 4, 0.9f, 0.1f, list32});
    std::vector<int16_t> stream;
    for (int which : {1, 2, 1, 2}) {
        ASSERT_EQ(rig.RunUntilPir(), which);
        stream = append(stream, rig.Buffer(which));
        rig.ClearPir();
    }
    ReferenceSetup reference{list, 4, 0.9f, 0.1f, 7200, input};
    const auto start = matching_start(reference, stream);
    ASSERT_TRUE(start) << "no start of the conversion stream reproduces the samples";
    // The reference at a neighbouring start differs: the check has teeth.
    const auto shifted = ReferenceSamples(reference, *start + 1, stream.size());
    int differing = 0;
    for (size_t i = 0; i < stream.size(); ++i) differing += std::abs(stream[i] - shifted[i]) > 1;
    EXPECT_GT(differing, 100);
    EXPECT_EQ(rig.port().converter().statistics().conversions_overwritten, 0u);
}

TEST(AcquisitionProgram, BuffersAlternateInConsecutiveMemoryAndPirNamesThem) {
    const int32_t list32[] = {1, 2};
    AcquisitionRig rig(dc_board(), {2, 6, 1, 0.0f, 1.0f, list32});
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) {
        order.push_back(rig.RunUntilPir());
        rig.ClearPir();
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2, 1, 2}));
    // Both buffers hold rows of channels 1 and 2, buffer 2 right behind buffer 1.
    for (uint32_t a = 0x1000; a < 0x1000 + 2 * 24; a += 4) {
        EXPECT_EQ(rig.dsp_word(a), uint32_t(uint16_t(-2900)) | uint32_t(uint16_t(-2800)) << 16)
            << std::hex << a;
    }
    // Nothing is written past the end of buffer 2.
    EXPECT_EQ(rig.dsp_word(0x1000 + 48), 0u);
}

TEST(AcquisitionProgram, ConvertsTheFloatsInPlaceAndCountsPerEntry) {
    const int32_t list32[] = {0, 1, 2};
    AcquisitionRig rig(dc_board(), {3, 4, 2, 0.5f, 0.25f, list32});
    ASSERT_EQ(rig.RunUntilPir(), 1);
    // 0.25 and 0.5 as DSP floats (bias 128 exponents, fraction 0).
    EXPECT_EQ(rig.dsp_word(0x100), 0x0000007Eu);
    EXPECT_EQ(rig.dsp_word(0x104), 0x0000007Fu);
    // Every entry's counter stays within 0..count.
    for (int i = 0; i < 3; ++i) EXPECT_LE(rig.dsp_word(0x11C + 16 * i + 8), 2u);
}

TEST(AcquisitionProgram, ValuesBeyond16BitsClipAtTheConverter) {
    adboard::BoardDescription board = dc_board();
    board.channels[0].offset = 50000;
    board.channels[1].offset = -70000;
    const int32_t list32[] = {0, 1};
    AcquisitionRig rig(board, {2, 6, 0, 0.0f, 1.0f, list32});
    ASSERT_EQ(rig.RunUntilPir(), 1);
    const auto buffer = rig.Buffer(1);
    EXPECT_EQ(buffer[10], 32767);
    EXPECT_EQ(buffer[11], -32768);
}

}  // namespace
}  // namespace talvor::zelkan::testing
