// rondel against talvord on the modelled TALVOR and ZELKAN boards: the
// program as a user runs it, keys on its standard input, files checked
// against the board's default signals (channel c: waveform c mod 4 - sine,
// square, triangle, DC - around c x 256 with amplitude 2000 at 5 Hz for c < 4).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rondel/tests/rondel_process.h"
#include "rondel/tests/temp_dir.h"
#include "testsupport/driver_fixture.h"

namespace talvor::rondel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ReadText;
using testing::RondelProcess;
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

class RondelOnBoard : public talvor::testing::DriverTest {
  protected:
    std::vector<std::string> driver_args() const override { return {"--speed", "1"}; }

    RondelProcess Start(const std::string& settings) {
        WriteText((dir_.path() / "run.ini").string(), settings);
        return RondelProcess(dir_.path(), "run.ini");
    }
    bool Exists(const std::string& name) const { return fs::exists(dir_.path() / name); }
    std::string Read(const std::string& name) const {
        return ReadText((dir_.path() / name).string());
    }

    TempDir dir_;
};

TEST_F(RondelOnBoard, SequentialFilesHoldTheSimulatedSignals) {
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
        const std::vector<int16_t> s = Samples(data);
        // DC channel: its level throughout.
        for (int16_t v : Column(s, 4, 3)) EXPECT_NEAR(v, 768, 3) << name;
        // Square channel: at one of its two levels except at the edges.
        const std::vector<int16_t> square = Column(s, 4, 1);
        const auto at_level = std::count_if(square.begin(), square.end(), [](int16_t v) {
            return std::abs(v - 2256) < 30 || std::abs(v + 1744) < 30;
        });
        EXPECT_GE(at_level, static_cast<long>(square.size()) - 8) << name;
        // Sine channel: 0.2 s is one period of 5 Hz, so it spans its range.
        const std::vector<int16_t> sine = Column(s, 4, 0);
        const auto [lo, hi] = std::minmax_element(sine.begin(), sine.end());
        EXPECT_LT(*lo, -1900) << name;
        EXPECT_GT(*hi, 1900) << name;
        EXPECT_GE(*lo, -2010);
        EXPECT_LE(*hi, 2010);
        // Triangle channel: around 512 within its amplitude.
        for (int16_t v : Column(s, 4, 2)) {
            EXPECT_GE(v, 512 - 2010);
            EXPECT_LE(v, 512 + 2010);
        }
    }
    const std::string console = rondel.Console();
    EXPECT_NE(console.find("rondel.tmp renamed to 00000010.OUT ... \n"), std::string::npos);
    EXPECT_NE(console.find("rondel.tmp renamed to 00000011.OUT ... \n"), std::string::npos);
}

TEST_F(RondelOnBoard, SingleModeFailsItsSecondRename) {
    RondelProcess rondel =
        Start(std::string(kFourChannels) + "OutputFileMode = SINGLE\nBlocks = 1\n");
    rondel.SendKeys("\r");
    EXPECT_EQ(rondel.Wait(60s), 1) << rondel.Console();
    EXPECT_EQ(Read("RONDEL.OUT").size(), 800u);
    EXPECT_EQ(Read("RONDEL.TMP").size(), 800u);
    EXPECT_NE(Read("RONDEL.ERR").find(" : rondel.tmp rename failed\n"), std::string::npos);
    EXPECT_NE(rondel.Console().find("ERROR[rondel]: rondel.tmp rename failed\n"),
              std::string::npos);
}

TEST_F(RondelOnBoard, ModeNonePrintsProcessedLinesAndWritesOnlyTheHeader) {
    std::string channels;
    for (int c = 0; c < 12; ++c) channels += "Channel " + std::to_string(c) + " = \"C\"\n";
    RondelProcess rondel =
        Start(channels + "SamplingRate = 200\nChBufPts = 20\nOutputFileMode = NONE\n");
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

class RondelOnFastBoard : public RondelOnBoard {
  protected:
    // The board runs fifty times faster than rondel's polling expects.
    std::vector<std::string> driver_args() const override { return {"--speed", "50"}; }
};

TEST_F(RondelOnFastBoard, OverflowWhenThePcFallsBehind) {
    RondelProcess rondel =
        Start(std::string(kFourChannels) + "ChBufPts = 1000\nOutputFileMode = NONE\n");
    rondel.SendKeys("\r");
    EXPECT_EQ(rondel.Wait(60s), 1) << rondel.Console();
    EXPECT_NE(rondel.Console().find("ERROR[rondel]: data overflow during PC processing ...\n"),
              std::string::npos)
        << rondel.Console();
    EXPECT_NE(Read("RONDEL.ERR").find("data overflow during PC processing ..."), std::string::npos);
}

}  // namespace
}  // namespace talvor::rondel
