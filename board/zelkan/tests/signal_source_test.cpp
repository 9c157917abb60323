// Waveforms at chosen instants, noise, spikes, WAV replay and clipping.
#include "board/zelkan/signal_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "board/zelkan/tests/wav_bytes.h"

namespace talvor::adboard {
namespace {

constexpr uint64_t kMs = 1'000'000;  // nanoseconds

// Sets only waveform, amplitude, frequency and offset; every other field keeps whatever
// SignalDefinition gives it by default.
SignalDefinition make(Waveform w, double amplitude, double frequency, double offset = 0) {
    SignalDefinition s;
    s.waveform = w;
    s.amplitude = amplitude;
    s.frequency = frequency;
    s.offset = offset;
    return s;
}

TEST(SignalSource, PeriodicWaveformsAtKnownPoints) {
    // 10 Hz: a period is 100 ms.
    const SignalDefinition sine = make(Waveform::kSine, 1000, 10, 50);
    const SignalDefinition square = make(Waveform::kSquare, 1000, 10, 50);
    const SignalDefinition triangle = make(Waveform::kTriangle, 1000, 10, 50);
    // Each expected value is offset plus amplitude times the unit wave: the sine at 25 ms is a
    // quarter period in, so 50 + 1000 = 1050, and the triangle at 12.5 ms is an eighth of a
    // period, halfway up its rising edge, so 50 + 500 = 550.
    struct Case {
        const SignalDefinition* source;
        uint64_t t;
        double value;
    } cases[] = {
        {&sine, 0, 50},
        {&sine, 25 * kMs, 1050},
        {&sine, 75 * kMs, -950},
        {&sine, 125 * kMs, 1050},
        {&square, 10 * kMs, 1050},
        {&square, 60 * kMs, -950},
        {&triangle, 0, 50},
        {&triangle, 25 * kMs, 1050},
        {&triangle, 50 * kMs, 50},
        {&triangle, 75 * kMs, -950},
        {&triangle, 12'500'000, 550},
    };
    // The instant is streamed on failure so a failing case can be told apart from the others.
    for (const auto& c : cases) {
        EXPECT_NEAR(SignalValue(*c.source, c.t), c.value, 1e-6) << c.t;
    }
    SignalDefinition shifted = sine;
    shifted.phase = 0.25;  // a quarter period ahead: starts at the peak
    EXPECT_NEAR(SignalValue(shifted, 0), 1050, 1e-6);
    SignalDefinition narrow = square;
    // With duty 0.1 the square is high for the first 10 ms of each 100 ms period, so 5 ms reads
    // 1050 and 15 ms already reads -950.
    narrow.duty = 0.1;
    EXPECT_NEAR(SignalValue(narrow, 5 * kMs), 1050, 1e-9);
    EXPECT_NEAR(SignalValue(narrow, 15 * kMs), -950, 1e-9);
}

TEST(SignalSource, DcAndSpike) {
    // With only an offset set, the default definition gives that offset at any instant.
    SignalDefinition dc;
    dc.offset = -1234;
    EXPECT_EQ(SignalValue(dc, 0), -1234);
    EXPECT_EQ(SignalValue(dc, 987654321), -1234);

    SignalDefinition spike;
    spike.waveform = Waveform::kSpike;
    spike.offset = 10;
    spike.time = 0.5;
    spike.width = 0.002;
    spike.value = 20000;
    // The spike starts at 0.5 s and lasts 0.002 s: 500 and 501 ms fall inside and read value plus
    // offset, while 499 ms and 502 ms, the end of the window, read the offset alone.
    EXPECT_EQ(SignalValue(spike, 499 * kMs), 10);
    EXPECT_EQ(SignalValue(spike, 500 * kMs), 20010);
    EXPECT_EQ(SignalValue(spike, 501 * kMs), 20010);
    EXPECT_EQ(SignalValue(spike, 502 * kMs), 10);
}

TEST(SignalSource, NoiseIsSeededBoundedAndCentred) {
    SignalDefinition noise = make(Waveform::kNoise, 1000, 0, 100);
    noise.seed = 7;
    SignalDefinition other = noise;
    other.seed = 8;
    double sum = 0;
    int differing = 0;
    std::set<double> distinct;
    // 20000 instants 7.2 µs apart; the bounds show the noise spans offset minus amplitude
    // inclusive to offset plus amplitude exclusive.
    for (uint64_t i = 0; i < 20000; ++i) {
        const uint64_t t = i * 7200;
        const double v = SignalValue(noise, t);
        ASSERT_GE(v, -900);
        ASSERT_LT(v, 1100);
        EXPECT_EQ(v, SignalValue(noise, t));  // the same instant, the same value
        if (v != SignalValue(other, t)) ++differing;
        distinct.insert(v);
        sum += v - 100;
    }
    // The mean deviation from the offset must stay within 20, two percent of the amplitude; nearly
    // every sample must differ from seed 8's and from every other sample.
    EXPECT_NEAR(sum / 20000, 0.0, 20.0);
    EXPECT_GT(differing, 19900);
    EXPECT_GT(distinct.size(), 19900u);
}

TEST(SignalSource, WavReplayFollowsTheFileAndRepeats) {
    // Stereo at 1000 Hz: frame k is (k, -k) for k 0..3.
    std::string error;
    // Samples are interleaved, so channel 1 holds 0, -1, -2, -3.
    auto wav = WavFile::Parse(testing::WavBytes({0, 0, 1, -1, 2, -2, 3, -3}, 2, 1000), &error);
    ASSERT_TRUE(wav) << error;
    EXPECT_EQ(wav->channels(), 2);
    EXPECT_EQ(wav->frames(), 4u);
    SignalDefinition source;
    source.waveform = Waveform::kWav;
    source.wav = wav;
    source.gain = 100;
    source.offset = 5;
    source.wav_channel = 1;
    EXPECT_EQ(SignalValue(source, 0), 5);
    // At 1000 Hz, 2.5 ms floors to frame 2; channel 1 holds -2, times gain 100 plus offset 5 gives
    // -195.
    EXPECT_EQ(SignalValue(source, 2 * kMs + 500'000), -195);  // frame 2, held
    EXPECT_EQ(SignalValue(source, 5 * kMs), -95);             // frame 5 is frame 1 again
    source.wav_channel = 0;
    // Channel 0 at 3 ms is frame 3, sample 3: 3 * 100 + 5 = 305.
    EXPECT_EQ(SignalValue(source, 3 * kMs), 305);
}

TEST(SignalSource, WavFilesTheReaderRefuses) {
    std::string error;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"8-bit", testing::WavBytes({1, 2}, 1, 8000, 1, 8)},
        {"float", testing::WavBytes({1, 2}, 1, 8000, 3, 16)},
        {"no data", std::vector<uint8_t>(testing::WavBytes({}, 1, 8000))},
        {"truncated",
         [] {
             // Cutting three bytes leaves the data chunk shorter than its declared size.
             auto b = testing::WavBytes({1, 2, 3, 4}, 1, 8000);
             b.resize(b.size() - 3);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        // Cleared first so a reason left by an earlier case cannot make this case pass.
        error.clear();
        EXPECT_EQ(WavFile::Parse(c.bytes, &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(SignalSource, ConverterRoundsAndClipsTo16Bits) {
    struct Case {
        double in;
        int16_t out;
    } cases[] = {{0.4, 0},       {0.6, 1},           {-0.6, -1},     {32766.6, 32767},
                 {40000, 32767}, {-32768.4, -32768}, {-1e9, -32768}, {NAN, 0}};
    // Clip16 rounds to nearest (0.6 to 1, -0.6 to -1), saturates at the int16 limits and maps NaN
    // to 0.
    for (const auto& c : cases) EXPECT_EQ(Clip16(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace talvor::adboard
