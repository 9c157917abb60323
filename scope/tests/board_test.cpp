// The application layer recording from talvord's modelled TALVOR and ZELKAN
// boards through libzelkan, with the acquisition cycle ticked by the test.
// The default board: channel c is waveform c mod 4 (sine, square, triangle,
// DC) around c x 512 - 16384 with amplitude 200.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "acqlib/tests/service_process.h"
#include "scope/app/acquisition_cycle.h"
#include "scope/app/zelkan_scope_app.h"
#include "scope/tests/recording_ui.h"
#include "scope/tests/ticking_host.h"

namespace talvor::scope {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ReadText;
using testing::RecordingUi;
using testing::TempDir;
using testing::TickingHost;
using testing::WriteText;

class ScopeOnBoard : public ::testing::Test {
  protected:
    virtual std::string BoardDescription() const { return ""; }

    void SetUp() override {
        ::setenv("TALVOR_SCOPE_LOCK_DIR", dir_.path().c_str(), 1);
        std::vector<std::string> args = {"--speed", "1"};
        if (!BoardDescription().empty()) {
            WriteText(dir_ / "board.txt", BoardDescription());
            args.insert(args.end(), {"--zelkan", dir_ / "board.txt"});
        }
        service_ = std::make_unique<zelkan::testing::ServiceProcess>(args);
        ASSERT_TRUE(service_->started());
    }
    void TearDown() override {
        cycle_.Stop();
        service_.reset();
    }

    void StartWith(const std::string& text) {
        WriteText(dir_ / "run.ini", "OutputDirectory = \"" + dir_.path().string() + "\"\n" + text);
        ASSERT_TRUE(app_.Start({dir_ / "run.ini"}));
        ASSERT_TRUE(ui_.questions.empty()) << ui_.All();
    }
    // Ticks the cycle as its timer would until `buffers` were handled or
    // the run stopped.
    void TickUntil(int64_t buffers, std::chrono::seconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (app_.running && cycle_.buffers() < buffers &&
               std::chrono::steady_clock::now() < deadline) {
            cycle_.Tick();
            std::this_thread::sleep_for(host_.interval);
        }
    }
    std::vector<std::string> OutFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path())) {
            if (e.path().extension() == ".OUT") names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<int16_t> Column(const std::string& bytes, int channels, int index) {
        std::vector<int16_t> out;
        for (size_t i = index * 2; i + 1 < bytes.size(); i += channels * 2) {
            int16_t v;
            std::memcpy(&v, bytes.data() + i, 2);
            out.push_back(v);
        }
        return out;
    }

    TempDir dir_;
    std::unique_ptr<zelkan::testing::ServiceProcess> service_;
    RecordingUi ui_;
    ZelkanScopeApp app_{ui_};
    TickingHost host_;
    AcquisitionCycle cycle_{app_, host_};
};

// Overflow OFF: a machine too busy to take a buffer in time loses it
// rather than ending the run; these tests are about the data, not the pace.
constexpr char kFourChannels[] =
    "Channel 0 = \"SINE\"\nChannel 1 = \"SQUARE\"\nChannel 2 = \"TRIANGLE\"\n"
    "Channel 3 = \"DC\"\nSamplingRate = 1000\nChBufPts = 100\nOverflow = OFF\n";

TEST_F(ScopeOnBoard, SequentialFilesHoldTheSimulatedSignals) {
    StartWith(std::string(kFourChannels) +
              "OutputFileMode = SEQUENTIAL\nOutputSeqStart = 0x10\nBlocks = 2\n");
    ASSERT_TRUE(cycle_.Run()) << ui_.All();
    TickUntil(6);
    cycle_.Stop();
    ASSERT_EQ(cycle_.buffers(), 6) << ui_.All();
    EXPECT_TRUE(ui_.messages.empty()) << ui_.All();
    EXPECT_EQ(OutFiles(),
              (std::vector<std::string>{"00000010.OUT", "00000011.OUT", "00000012.OUT"}));
    EXPECT_EQ(ReadText(dir_ / "SCOPE.HDR").size(), 1104u);
    // Files after the filter has settled.
    for (const char* name : {"00000011.OUT", "00000012.OUT"}) {
        const std::string data = ReadText(dir_ / name);
        ASSERT_EQ(data.size(), 2u * 4 * 100 * 2) << name;
        for (int16_t v : Column(data, 4, 3)) EXPECT_NEAR(v, -14848, 2) << name;
        const auto sine = Column(data, 4, 0);
        const auto [lo, hi] = std::minmax_element(sine.begin(), sine.end());
        EXPECT_LT(*lo, -16384 - 150) << name;
        EXPECT_GT(*hi, -16384 + 150) << name;
        for (int16_t v : Column(data, 4, 2)) EXPECT_NEAR(v, -15360, 201) << name;
    }
    // The trace history holds the last buffers and the DC offset of the DC
    // channel is its level.
    EXPECT_NEAR(app_.dc_offsets()[3], -14848, 2);
    const auto& history = app_.trace_history();
    const int points = app_.trace_points();
    EXPECT_NEAR(history[3 * points + points - 1], -14848, 2);
}

TEST_F(ScopeOnBoard, OverrunStopsTheRunAndRunStartsAgain) {
    StartWith("Channel 0 = \"A\"\nSamplingRate = 138888\nChBufPts = 2\nDisplayData = OFF\n");
    ASSERT_TRUE(cycle_.Run()) << ui_.All();
    // The PC looks away while the board fills both buffers many times over.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (app_.running && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        cycle_.Tick();
    }
    ASSERT_FALSE(app_.running);
    ASSERT_FALSE(ui_.messages.empty());
    EXPECT_NE(ui_.messages[0].find("A/D Overflow occurred"), std::string::npos) << ui_.All();

    // Run again on gentle settings: buffers arrive.
    app_.settings().ch_buf_pts = 50;
    app_.board().ncount = 100;
    app_.RecomputeSizes();
    ui_.messages.clear();
    ASSERT_TRUE(cycle_.Run()) << ui_.All();
    TickUntil(2);
    EXPECT_EQ(cycle_.buffers(), 2) << ui_.All();
}

// Channel 1 jumps by 8000 counts for 2 ms in the sixth buffer.
class ScopeOnSpikyBoard : public ScopeOnBoard {
  protected:
    std::string BoardDescription() const override {
        return "default zero\nchannel 1 spike time=0.555 width=0.002 value=8000\n";
    }
};

constexpr char kSpikeRun[] =
    "SamplingRate = 1000\nChBufPts = 100\nTriggerType = THRESHOLD\nTriggerThreshold = 1000\n"
    "TriggerFilesToSave = 2\nBlocks = 1\nOutputFileMode = SEQUENTIAL\nOverflow = OFF\n";

TEST_F(ScopeOnSpikyBoard, SpikeOnAWatchedChannelSavesItsBufferAndTheNext) {
    StartWith("Channel 0 = \"A\"\nChannel 1 = \"B\" Trigger = ON\nChannel 2 = \"C\"\n" +
              std::string(kSpikeRun));
    ASSERT_TRUE(cycle_.Run()) << ui_.All();
    TickUntil(9);
    ASSERT_EQ(cycle_.buffers(), 9) << ui_.All();
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"00000000.OUT", "00000001.OUT"}));
    const auto spike = Column(ReadText(dir_ / "00000000.OUT"), 3, 1);
    EXPECT_GT(*std::max_element(spike.begin(), spike.end()), 1000);
}

TEST_F(ScopeOnSpikyBoard, SpikeOnAnUnwatchedChannelSavesNothing) {
    StartWith(
        "Channel 0 = \"A\" Trigger = ON\nChannel 1 = \"B\"\nChannel 2 = \"C\" Trigger = ON\n" +
        std::string(kSpikeRun));
    ASSERT_TRUE(cycle_.Run()) << ui_.All();
    TickUntil(9);
    ASSERT_EQ(cycle_.buffers(), 9) << ui_.All();
    EXPECT_TRUE(OutFiles().empty());
}

}  // namespace
}  // namespace talvor::scope
