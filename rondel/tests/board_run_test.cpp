// rondel against the board service with the modelled TALVOR and ZELKAN
// boards: the program as a user runs it, keys on its standard input, files
// checked against the board's default signals (channel c: waveform c mod 4 -
// sine, square, triangle, DC - around c x 512 - 16384 with amplitude 200, at
// 5 Hz for c < 4).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rondel/tests/rondel_process.h"
#include "rondel/tests/service_process.h"
#include "rondel/tests/temp_dir.h"
#include "talvor.h"

namespace talvor::rondel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ReadText;
using testing::RondelProcess;
using testing::ServiceProcess;
using testing::TempDir;
using testing::WaitUntil;
using testing::WriteText;

// Four channels at 1000 samples per second in 0.1 s buffers.
constexpr char kFourChannels[] =
    "Channel 0 = \"SINE\"\nChannel 1 = \"SQUARE\"\nChannel 2 = \"TRIANGLE\"\nChannel 3 = \"DC\"\n"
    "SamplingRate = 1000\nChBufPts = 100\nDisplayData = OFF\n";

std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// One channel's column of an interleaved data file.
std::vector<int16_t> Column(const std::vector<int16_t>& s, int channels, int index) {
    std::vector<int16_t> out;
    for (size_t i = index; i < s.size(); i += channels) out.push_back(s[i]);
    return out;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class RondelOnBoard : public ::testing::Test {
  protected:
    virtual std::vector<std::string> ServiceArgs() const { return {"--speed", "1"}; }
    virtual std::string BoardDescription() const { return ""; }

    void SetUp() override {
        service_ = std::make_unique<ServiceProcess>(ServiceArgs(), BoardDescription());
        ASSERT_TRUE(service_->started());
    }
    void TearDown() override { service_.reset(); }

    RondelProcess Start(const std::string& settings) {
        WriteText((dir_.path() / "run.ini").string(), settings);
        return RondelProcess(dir_.path(), "run.ini");
    }
    bool Exists(const std::string& name) const { return fs::exists(dir_.path() / name); }
    std::string Read(const std::string& name) const {
        return ReadText((dir_.path() / name).string());
    }

    std::unique_ptr<ServiceProcess> service_;
    TempDir dir_;
};

// A quarter of real time: the signals are the same in the DSP's time, and a
// PC slowed by a sanitizer still takes every buffer before the next is due.
class RondelOnSlowBoard : public RondelOnBoard {
  protected:
    std::vector<std::string> ServiceArgs() const override { return {"--speed", "0.25"}; }
};

TEST_F(RondelOnSlowBoard, SequentialFilesHoldTheSimulatedSignals) {
    RondelProcess rondel =
        Start(std::string(kFourChannels) +
              "OutputFileMode = SEQUENTIAL\nOutputSeqStart = 0x10\nBlocks = 2\n");
    rondel.SendKeys("\r");
    ASSERT_TRUE(WaitUntil([&] { return Exists("00000011.OUT"); }, 60s)) << rondel.Console();
    rondel.SendKeys("q");
    ASSERT_EQ(rondel.Wait(20s), 0) << rondel.Console();
    EXPECT_EQ(Read("RONDEL.HDR").size(), 1104u);
    for (const char* name : {"00000010.OUT", "00000011.OUT"}) {
        const std::string data = Read(name);
        ASSERT_EQ(data.size(), 2u * 4 * 100 * 2) << name;
        std::vector<int16_t> s = Samples(data);
        // The filter starts from 0: the first rows of the run are still
        // settling (by a factor 0.95^35 a row).
        if (std::string(name) == "00000010.OUT") s.erase(s.begin(), s.begin() + 8 * 4);
        // DC channel: its level throughout.
        for (int16_t v : Column(s, 4, 3)) EXPECT_NEAR(v, -14848, 1) << name;
        // Square channel: at one of its two levels except near the edges.
        const std::vector<int16_t> square = Column(s, 4, 1);
        const auto at_level = std::count_if(square.begin(), square.end(), [](int16_t v) {
            return std::abs(v + 15672) <= 2 || std::abs(v + 16072) <= 2;
        });
        EXPECT_GE(at_level, static_cast<long>(square.size()) - 12) << name;
        // Sine channel: 0.2 s is one period of 5 Hz, so it spans its range.
        const std::vector<int16_t> sine = Column(s, 4, 0);
        const auto [lo, hi] = std::minmax_element(sine.begin(), sine.end());
        EXPECT_LT(*lo, -16384 - 190) << name;
        EXPECT_GT(*hi, -16384 + 190) << name;
        EXPECT_GE(*lo, -16384 - 201);
        EXPECT_LE(*hi, -16384 + 201);
        // Triangle channel: within its amplitude around its level.
        for (int16_t v : Column(s, 4, 2)) EXPECT_NEAR(v, -15360, 201) << name;
    }
    const std::string console = rondel.Console();
    EXPECT_NE(console.find("RONDEL.TMP renamed to 00000010.OUT ... \n"), std::string::npos);
    EXPECT_NE(console.find("RONDEL.TMP renamed to 00000011.OUT ... \n"), std::string::npos);
}

TEST_F(RondelOnBoard, SingleModeFailsItsSecondRename) {
    RondelProcess rondel =
        Start(std::string(kFourChannels) + "OutputFileMode = SINGLE\nBlocks = 1\n");
    rondel.SendKeys("\r");
    EXPECT_EQ(rondel.Wait(60s), 1) << rondel.Console();
    EXPECT_EQ(Read("RONDEL.OUT").size(), 800u);
    EXPECT_EQ(Read("RONDEL.TMP").size(), 800u);
    EXPECT_NE(Read("RONDEL.ERR")
                  .find(" : RONDEL.TMP rename failed: RONDEL.OUT already exists and is kept\n"),
              std::string::npos);
    EXPECT_NE(
        rondel.Console().find(
            "ERROR[rondel]: RONDEL.TMP rename failed: RONDEL.OUT already exists and is kept\n"),
        std::string::npos);
}

TEST_F(RondelOnBoard, ModeNonePrintsProcessedLinesAndWritesOnlyTheHeader) {
    std::string channels;
    for (int c = 0; c < 12; ++c) channels += "Channel " + std::to_string(c) + " = \"C\"\n";
    RondelProcess rondel = Start(channels +
                                 "SamplingRate = 200\nChBufPts = 20\nOutputFileMode = NONE\n"
                                 // A buffer lost on a loaded machine is no concern here.
                                 "ExitOnError = OFF\n");
    rondel.SendKeys("\r");
    ASSERT_TRUE(WaitUntil(
        [&] { return rondel.Console().find("Buffer[00000001] processed") != std::string::npos; },
        60s))
        << rondel.Console();
    rondel.SendKeys("q");
    ASSERT_EQ(rondel.Wait(20s), 0) << rondel.Console();
    const std::string console = rondel.Console();
    EXPECT_NE(console.find("Buffer[00000000] processed\nAcquired data (partial) ... \n\n"),
              std::string::npos);
    // Twelve channels: ten shown per row, then "  ...".
    const size_t table = console.find("Acquired data (partial) ... \n\n") + 30;
    const std::string row = console.substr(table, console.find('\n', table) - table);
    EXPECT_EQ(row.size(), 10u * 6 + 5) << row;
    EXPECT_TRUE(row.ends_with("  ...")) << row;
    EXPECT_EQ(Read("RONDEL.HDR").size(), 1104u);
    for (const auto& e : fs::directory_iterator(dir_.path())) {
        EXPECT_NE(e.path().extension(), ".OUT") << e.path();
    }
    EXPECT_FALSE(Exists("RONDEL.TMP"));
}

// Buffers of 14 microseconds: taking and writing one block takes the PC
// longer than that, so the next buffer is already waiting.
TEST_F(RondelOnBoard, OverflowWhenThePcFallsBehind) {
    RondelProcess rondel = Start(
        "Channel 0 = \"A\"\nSamplingRate = 138888\nChBufPts = 2\nDisplayData = OFF\n"
        "OutputFileMode = SEQUENTIAL\n");
    rondel.SendKeys("\r");
    EXPECT_EQ(rondel.Wait(60s), 1) << rondel.Console();
    // Usually the next buffer is ready as soon as one is processed; on a
    // loaded machine a whole buffer may also go by unseen.
    EXPECT_NE(rondel.Console().find("ERROR[rondel]: data overflow"), std::string::npos)
        << rondel.Console();
    EXPECT_NE(Read("RONDEL.ERR").find(" : data overflow"), std::string::npos);
}

// ExitOnError OFF: each overflow restarts the acquisition, and the files
// written after a restart still hold the board's signal (channel 3 is DC at
// 3 x 512 - 16384; no filter, so no settling).
TEST_F(RondelOnBoard, FilesAfterAnOverflowRestartHoldTheSignal) {
    RondelProcess rondel = Start(
        "Channel 3 = \"DC\"\nSamplingRate = 138888\nChBufPts = 4\nFilterCoeff = 0\n"
        "DisplayData = OFF\nExitOnError = OFF\nOutputFileMode = SEQUENTIAL\nBlocks = 1\n");
    rondel.SendKeys("\r");
    const auto count = [&](const std::string& text) { return Count(rondel.Console(), text); };
    // Files renamed after the second restart come from a restarted program.
    ASSERT_TRUE(WaitUntil([&] { return count("data overflow during PC processing") >= 2; }, 60s))
        << rondel.Console();
    const size_t renamed_before = count("renamed to");
    ASSERT_TRUE(WaitUntil([&] { return count("renamed to") >= renamed_before + 3; }, 60s))
        << rondel.Console();
    rondel.SendKeys("q");
    ASSERT_EQ(rondel.Wait(20s), 0) << rondel.Console();
    int files = 0, off_level = 0;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
        if (e.path().extension() != ".OUT") continue;
        ++files;
        std::vector<int16_t> samples = Samples(ReadText(e.path().string()));
        // The first run's first three conversions come before its channel
        // selection takes effect (the board converts channel 0 until then).
        if (e.path().filename() == "00000000.OUT")
            samples.erase(samples.begin(), samples.begin() + std::min<size_t>(3, samples.size()));
        for (int16_t v : samples) off_level += std::abs(v + 14848) > 1;
    }
    EXPECT_GE(files, 3);
    EXPECT_EQ(off_level, 0) << "samples off the DC level in " << files << " files";
}

// The service dies during a run: rondel says so once, keeps the completed
// files whole, never gives a partly filled RONDEL.TMP a final name, and
// exits 1.
TEST_F(RondelOnBoard, ServiceKilledMidRunEndsTheRunWithWholeFiles) {
    RondelProcess rondel = Start(std::string(kFourChannels) +
                                 "OutputFileMode = SEQUENTIAL\nBlocks = 3\nExitOnError = OFF\n");
    rondel.SendKeys("\r");
    ASSERT_TRUE(WaitUntil(
        [&] { return Count(rondel.Console(), "Buffer[00000003] block 00 -> RONDEL.TMP") == 1; },
        60s))
        << rondel.Console();
    service_->Kill();
    ASSERT_EQ(rondel.Wait(30s), 1) << rondel.Console();
    const std::string console = rondel.Console();
    // On a loaded machine a buffer may also overflow before the kill (and,
    // with ExitOnError OFF, the run goes on); nothing else is an error.
    EXPECT_EQ(Count(console, "ERROR[rondel]: "), 1 + Count(console, "ERROR[rondel]: data overflow"))
        << console;
    EXPECT_EQ(Count(console, "the channel to the board service was lost"), 1u) << console;
    EXPECT_NE(Read("RONDEL.ERR").find("the channel to the board service was lost"),
              std::string::npos);
    constexpr size_t kBlock = 4 * 100 * 2;
    ASSERT_TRUE(Exists("00000000.OUT"));
    for (const auto& e : fs::directory_iterator(dir_.path())) {
        if (e.path().extension() == ".OUT") {
            EXPECT_EQ(fs::file_size(e.path()), 3 * kBlock) << e.path();
        }
    }
    if (Exists("RONDEL.TMP")) {
        const auto size = fs::file_size(dir_.path() / "RONDEL.TMP");
        EXPECT_EQ(size % kBlock, 0u);
        EXPECT_LT(size, 3 * kBlock);
    }
}

// ZELKAN_Init fails because another program holds the device: the Part's
// message, then why.
TEST_F(RondelOnBoard, InitFailureSaysWhy) {
    ASSERT_EQ(TALVOR_Open(), 1);
    RondelProcess rondel = Start(kFourChannels);
    EXPECT_EQ(rondel.Wait(30s), 1) << rondel.Console();
    TALVOR_Close();
    EXPECT_NE(rondel.Console().find("ERROR[rondel]: ZELKAN_Init failed, check system settings and "
                                    "power: the device " +
                                    service_->device_dir() + "/Talvor (service pid "),
              std::string::npos)
        << rondel.Console();
    EXPECT_NE(Read("RONDEL.ERR").find("is held by pid " + std::to_string(::getpid()) + " ("),
              std::string::npos)
        << Read("RONDEL.ERR");
}

// A second run in the directory of a recording: stopped before it writes
// anything, naming the file in its way.
TEST_F(RondelOnBoard, RerunBesideARecordingTouchesNothing) {
    const std::string settings =
        std::string(kFourChannels) + "OutputFileMode = SEQUENTIAL\nBlocks = 1\n";
    // An overflow on a loaded machine must not end the first run early.
    RondelProcess first = Start(settings + "ExitOnError = OFF\n");
    first.SendKeys("\r");
    ASSERT_TRUE(WaitUntil([&] { return Exists("00000001.OUT"); }, 60s)) << first.Console();
    first.SendKeys("q");
    ASSERT_EQ(first.Wait(20s), 0) << first.Console();
    const std::string header = Read("RONDEL.HDR");
    const std::string report = Read("RONDEL.RPT");
    const std::string data = Read("00000000.OUT");

    RondelProcess second = Start(settings + "ChBufPts = 50\n");
    EXPECT_EQ(second.Wait(20s), 1) << second.Console();
    EXPECT_NE(second.Console().find("ERROR[rondel]: 00000000.OUT is in the way of this run's data "
                                    "files (00000000.OUT on): move it away, run rondel in another "
                                    "directory, or set OutputSeqStart = 0x"),
              std::string::npos)
        << second.Console();
    EXPECT_EQ(second.Console().find("Hit ENTER"), std::string::npos);
    EXPECT_EQ(Read("RONDEL.HDR"), header);
    EXPECT_EQ(Read("RONDEL.RPT"), report);
    EXPECT_EQ(Read("00000000.OUT"), data);
}

// A board whose channel 1 jumps by 8000 counts for 2 ms in the middle of the
// sixth buffer (0.1008 s buffers at the true rate of 992.06 per second), on
// the slowed board so that no buffer is lost to a slow PC.
class RondelOnSpikyBoard : public RondelOnSlowBoard {
  protected:
    std::string BoardDescription() const override {
        return "default zero\nchannel 1 spike time=0.555 width=0.002 value=8000\n";
    }
    std::vector<std::string> OutFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path())) {
            if (e.path().extension() == ".OUT") names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

constexpr char kThreshold[] =
    "TriggerType = THRESHOLD\nTriggerThreshold = 1000\nTriggerFilesToSave = 2\nBlocks = 1\n"
    "OutputFileMode = SEQUENTIAL\n";

TEST_F(RondelOnSpikyBoard, ThresholdSavesTheSpikeBufferAndTheNext) {
    RondelProcess rondel = Start(
        "Channel 0 = \"A\"\nChannel 1 = \"B\"\nTrigger = ON\nChannel 2 = \"C\"\nChannel 3 = \"D\"\n"
        "SamplingRate = 1000\nChBufPts = 100\nDisplayData = OFF\n" +
        std::string(kThreshold));
    rondel.SendKeys("\r");
    ASSERT_TRUE(WaitUntil(
        [&] { return rondel.Console().find("Buffer[00000009]") != std::string::npos; }, 60s))
        << rondel.Console();
    rondel.SendKeys("q");
    ASSERT_EQ(rondel.Wait(20s), 0) << rondel.Console();
    const std::string console = rondel.Console();
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"00000000.OUT", "00000001.OUT"})) << console;
    EXPECT_NE(console.find("Buffer[00000004] discarded\nAmplitude exceeds threshold\n"
                           "Buffer[00000005] block 00 -> RONDEL.TMP\n"
                           "RONDEL.TMP renamed to 00000000.OUT ... \n"
                           "Buffer[00000006] block 00 -> RONDEL.TMP\n"
                           "RONDEL.TMP renamed to 00000001.OUT ... \n"
                           "Buffer[00000007] discarded\n"),
              std::string::npos)
        << console;
    const std::vector<int16_t> spike = Column(Samples(Read("00000000.OUT")), 4, 1);
    const std::vector<int16_t> after = Column(Samples(Read("00000001.OUT")), 4, 1);
    ASSERT_EQ(spike.size(), 100u);
    ASSERT_EQ(after.size(), 100u);
    EXPECT_GT(*std::max_element(spike.begin(), spike.end()), 1000);
    EXPECT_LT(*std::max_element(after.begin(), after.end()), 1000);
}

TEST_F(RondelOnSpikyBoard, SpikeOnAChannelWhoseTriggerIsOffSavesNothing) {
    RondelProcess rondel = Start(
        "Channel 0 = \"A\"\nTrigger = ON\nChannel 1 = \"B\"\nTrigger = OFF\nChannel 2 = \"C\"\n"
        "Channel 3 = \"D\"\nTrigger = ON\nSamplingRate = 1000\nChBufPts = 100\nDisplayData = "
        "OFF\n" +
        std::string(kThreshold));
    rondel.SendKeys("\r");
    ASSERT_TRUE(WaitUntil(
        [&] { return rondel.Console().find("Buffer[00000009]") != std::string::npos; }, 60s))
        << rondel.Console();
    rondel.SendKeys("q");
    ASSERT_EQ(rondel.Wait(20s), 0) << rondel.Console();
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_EQ(rondel.Console().find("Amplitude exceeds threshold"), std::string::npos);
}

}  // namespace
}  // namespace talvor::rondel
