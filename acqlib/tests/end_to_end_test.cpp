// Acquisition through libzelkan, the device channel and the service, with
// the A/D board model on the simulated DSP's serial port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <thread>

#include "acqlib/tests/reference_acquisition.h"
#include "acqlib/tests/service_process.h"
#include "talvor.h"
#include "zelkan.h"

namespace talvor::zelkan::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSpeed = "4";

// Waits for a full buffer; 0 when none comes within the timeout.
int wait_ready(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (const int ready = ZELKAN_IsReady(); ready != 0) return ready;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return 0;
}

class EndToEnd : public ::testing::Test {
  protected:
    void Start(const std::string& description_text, const char* speed = kSpeed) {
        std::vector<std::string> args = {"--speed", speed};
        if (!description_text.empty()) {
            description_ = std::filesystem::temp_directory_path() /
                           ("zelkan-board-" + std::to_string(getpid()) + ".txt");
            std::ofstream(description_) << description_text;
            args.push_back("--zelkan");
            args.push_back(description_.string());
        }
        service_ = std::make_unique<ServiceProcess>(args);
        ASSERT_TRUE(service_->started());
    }
    void TearDown() override {
        if (service_) ZELKAN_Stop();
        service_.reset();
        if (!description_.empty()) std::filesystem::remove(description_);
    }
    std::unique_ptr<ServiceProcess> service_;
    std::filesystem::path description_;
};

// The same signals as the description below, written out independently.
double described_input(int c, uint64_t t) {
    const double s = t * 1e-9;
    const auto cycle = [&](double f) { return std::fmod(f * s, 1.0); };
    switch (c) {
        case 3:
            return 500 + 12000 * std::sin(2 * std::numbers::pi * cycle(300));
        case 40:
            return cycle(170) < 0.5 ? 8000.0 : -8000.0;
        case 7:
            return -2300;
        case 12: {
            const double x = cycle(50);
            return 9000 * (x < 0.25 ? 4 * x : x < 0.75 ? 2 - 4 * x : 4 * x - 4);
        }
    }
    return 0;
}

constexpr const char* kDescription =
    "default zero\n"
    "channel 3 sine amplitude=12000 frequency=300 offset=500\n"
    "channel 40 square amplitude=8000 frequency=170\n"
    "channel 7 dc value=-2300\n"
    "channel 12 triangle amplitude=9000 frequency=50\n";

TEST_F(EndToEnd, FilteredDecimatedBuffersInChannelListOrder) {
    // In real time a buffer takes 46 ms: the look behind buffer 2 below must
    // come before the DSP is back at it, also on a loaded PC.
    Start(kDescription, "1");
    const int32_t list[] = {3, 40, 7, 12};
    const int32_t points = 400, count = 4;
    float coeff = 0, scale = 0;
    ZELKAN_TailToCoeff(count, 0.59049f, &coeff);  // 0.9 per conversion
    ZELKAN_NormalizeScale(coeff, &scale);
    ASSERT_EQ(ZELKAN_Init(4, points, count, coeff, scale, list), 1);
    const int32_t bytes = ZELKAN_BufferSize(4, points, nullptr);
    ASSERT_EQ(ZELKAN_Start(), 1);

    std::vector<int> order;
    std::vector<int16_t> stream, last(bytes / 2);
    for (int i = 0; i < 6; ++i) {
        const int ready = wait_ready();
        ASSERT_NE(ready, 0) << "no buffer " << i;
        order.push_back(ready);
        ASSERT_EQ(ZELKAN_GetData(ready, last.data(), bytes), 1);
        stream.insert(stream.end(), last.begin(), last.end());
    }
    // Right after taking buffer 2 the DSP is still filling buffer 1: buffer 2
    // lies in DSP memory directly behind buffer 1, as taken.
    ASSERT_EQ(order.back(), 2);
    ZELKAN_Stop();
    std::vector<int16_t> behind(bytes / 2);
    ASSERT_EQ(TALVOR_Get(0x1000 + bytes, behind.data(), bytes), 1);
    EXPECT_EQ(behind, last);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2, 1, 2}));

    ReferenceSetup reference{{3, 40, 7, 12}, count, coeff, scale, 7200, described_input};
    std::optional<uint64_t> start;
    for (uint64_t first = 0; first < 20000 && !start; ++first) {
        const auto want = ReferenceSamples(reference, first, 64);
        bool same = true;
        for (size_t i = 0; i < want.size() && same; ++i) same = std::abs(stream[i] - want[i]) <= 1;
        if (same) start = first;
    }
    ASSERT_TRUE(start) << "the first samples match no start of the conversion stream";
    const auto want = ReferenceSamples(reference, *start, stream.size());
    int mismatches = 0;
    for (size_t i = 0; i < stream.size(); ++i) mismatches += std::abs(stream[i] - want[i]) > 1;
    EXPECT_EQ(mismatches, 0) << "of " << stream.size() << " samples";
}

TEST_F(EndToEnd, AHostThatFallsBehindSeesReadyAgainAfterTakingABuffer) {
    Start(kDescription);
    const int32_t list[] = {7, 3};
    // 2 x 2000 rows x 2 conversions x 7.2 us = 57.6 ms a buffer (at speed 4,
    // 14.4 ms): ample time to take a buffer before the next one is due.
    ASSERT_EQ(ZELKAN_Init(2, 2000, 1, 0.0f, 1.0f, list), 1);
    std::vector<int16_t> buffer(4000);
    ASSERT_EQ(ZELKAN_Start(), 1);
    int ready = wait_ready();
    ASSERT_NE(ready, 0);
    ASSERT_EQ(ZELKAN_GetData(ready, buffer.data(), 8000), 1);
    // Took it at once: nothing else is waiting.
    EXPECT_EQ(ZELKAN_IsReady(), 0);
    // Rows of (channel 7, channel 3): the DC channel is exact.
    EXPECT_EQ(buffer[100], -2300);
    EXPECT_EQ(buffer[3998], -2300);
    // Processing for longer than a buffer time: PIR names the next buffer.
    ready = wait_ready();
    ASSERT_NE(ready, 0);
    ASSERT_EQ(ZELKAN_GetData(ready, buffer.data(), 8000), 1);
    // Waiting on the condition rather than a fixed time: a slowed service
    // (under a sanitizer, on a loaded machine) takes longer per buffer.
    EXPECT_NE(wait_ready(), 0);
    // A ready indication can be dropped without reading (with the DSP
    // stopped, so that no newer buffer can set it again in between).
    ASSERT_EQ(ZELKAN_Stop(), 1);
    ASSERT_EQ(TALVOR_SetPir(2), 1);
    EXPECT_EQ(ZELKAN_IsReady(), 2);
    EXPECT_EQ(ZELKAN_ClearReady(), 1);
    EXPECT_EQ(ZELKAN_IsReady(), 0);
}

// A second Start after Stop runs the program again from the parameters Init
// was given: the filter's floats are not converted a second time.
TEST_F(EndToEnd, RestartAfterStopGivesTheSameSignals) {
    Start(kDescription);
    const int32_t list[] = {7, 3};
    const int32_t points = 200, count = 3;
    float coeff = 0, scale = 0;
    ZELKAN_TailToCoeff(count, 0.5f, &coeff);
    ZELKAN_NormalizeScale(coeff, &scale);
    ASSERT_EQ(ZELKAN_Init(2, points, count, coeff, scale, list), 1);
    const int32_t bytes = ZELKAN_BufferSize(2, points, nullptr);
    std::vector<int16_t> runs[2];
    for (auto& samples : runs) {
        samples.resize(bytes / 2);
        ASSERT_EQ(ZELKAN_Start(), 1);
        const int ready = wait_ready();
        ASSERT_NE(ready, 0);
        ASSERT_EQ(ZELKAN_GetData(ready, samples.data(), bytes), 1);
        ASSERT_EQ(ZELKAN_Stop(), 1);
    }
    for (int run = 0; run < 2; ++run) {
        // Past the filter's settling: the DC channel at its level, the sine
        // channel within its amplitude around its offset.
        int off_level = 0;
        for (int row = 20; row < points; ++row) {
            off_level += std::abs(runs[run][row * 2] + 2300) > 1;
            off_level += std::abs(runs[run][row * 2 + 1] - 500) > 12001;
        }
        EXPECT_EQ(off_level, 0) << "run " << run << ", first rows " << runs[run][40] << " "
                                << runs[run][41];
    }
    // Nothing clipped anywhere, the settling rows included.
    for (const auto& samples : runs) {
        EXPECT_EQ(std::count_if(samples.begin(), samples.end(),
                                [](int16_t v) { return v == -32768 || v == 32767; }),
                  0);
    }
}

TEST_F(EndToEnd, DefaultBoardChannelsAreRecognisableByLevel) {
    Start("");
    const int32_t list[] = {0, 9, 21, 63};
    ASSERT_EQ(ZELKAN_Init(4, 200, 3, 0.0f, 1.0f, list), 1);
    std::vector<int16_t> buffer(800);
    ASSERT_EQ(ZELKAN_Start(), 1);
    for (int i = 0; i < 2; ++i) {
        const int ready = wait_ready();
        ASSERT_NE(ready, 0);
        ZELKAN_GetData(ready, buffer.data(), 1600);
    }
    // Each sample lies within 200 of its channel's level c x 512 - 16384.
    for (int row = 0; row < 200; ++row) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(buffer[row * 4 + i], list[i] * 512 - 16384, 200) << "channel " << list[i];
        }
    }
}

TEST_F(EndToEnd, SlowestTimingKeepsEveryConversion) {
    // 4097 ticks: 410 us between conversions, long enough for the DSP model
    // to find the program waiting; each must still be read in turn.
    Start(
        "ticks 4097\ndefault zero\nchannel 0-63 dc value=0\n"
        "channel 10 dc value=1000\nchannel 20 dc value=2000\nchannel 30 dc value=3000\n");
    ZELKAN_NTimingTicks(4097, nullptr);
    const int32_t list[] = {30, 10, 20};
    ASSERT_EQ(ZELKAN_Init(3, 20, 0, 0.0f, 1.0f, list), 1);
    ZELKAN_NTimingTicks(72, nullptr);
    std::vector<int16_t> buffer(60);
    ASSERT_EQ(ZELKAN_Start(), 1);
    for (int i = 0; i < 4; ++i) {
        const int ready = wait_ready();
        ASSERT_NE(ready, 0);
        ASSERT_EQ(ZELKAN_GetData(ready, buffer.data(), 120), 1);
        for (int row = i == 0 ? 1 : 0; row < 20; ++row) {
            EXPECT_EQ(buffer[row * 3], 3000) << "buffer " << i << " row " << row;
            EXPECT_EQ(buffer[row * 3 + 1], 1000) << "buffer " << i << " row " << row;
            EXPECT_EQ(buffer[row * 3 + 2], 2000) << "buffer " << i << " row " << row;
        }
    }
}

TEST_F(EndToEnd, NumpyFindsTheSineFrequencyInTheSamples) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    Start("channel 5 sine amplitude=20000 frequency=1234.5\n");
    const int32_t list[] = {5};
    const int32_t points = 16384;
    ASSERT_EQ(ZELKAN_Init(1, points, 0, 0.0f, 1.0f, list), 1);
    float sps = 0;
    ZELKAN_NCountToSps(1, 0, &sps);
    std::vector<int16_t> samples(points);
    ASSERT_EQ(ZELKAN_Start(), 1);
    const int ready = wait_ready();
    ASSERT_NE(ready, 0);
    ASSERT_EQ(ZELKAN_GetData(ready, samples.data(), 2 * points), 1);

    const std::string data = service_->dir() + "/sine.raw";
    std::ofstream(data, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), 2 * points);
    const std::string script =
        "import numpy as n, sys\n"
        "x = n.fromfile(sys.argv[1], dtype='<i2').astype(float)\n"
        "x -= x.mean()\n"
        "s = abs(n.fft.rfft(x * n.hanning(len(x))))\n"
        "k = int(s.argmax())\n"
        "a, b, c = n.log(s[k - 1]), n.log(s[k]), n.log(s[k + 1])\n"
        "print((k + 0.5 * (a - c) / (a - 2 * b + c)) * float(sys.argv[2]) / len(x))\n";
    const std::string script_path = service_->dir() + "/peak.py";
    std::ofstream(script_path) << script;
    const std::string command =
        "/usr/bin/python3 " + script_path + " " + data + " " + std::to_string(sps);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = pclose(pipe);
    ASSERT_TRUE(got && status == 0) << "numpy could not analyse the samples";
    EXPECT_NEAR(std::atof(line), 1234.5, 1.0) << line;
}

}  // namespace
}  // namespace talvor::zelkan::testing
