// rondel-export as a user runs it: what it refuses (inputs or existing files
// as the output, devices, directories, files that disagree with the
// header), what it leaves behind, and a WAV made from a recording of the
// board model's WAV replay, which must give back the replayed samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rondel/export/header_reader.h"
#include "rondel/header_file.h"
#include "rondel/tests/export_process.h"
#include "rondel/tests/fake_board.h"
#include "rondel/tests/rondel_process.h"
#include "rondel/tests/service_process.h"
#include "rondel/tests/temp_dir.h"

namespace talvor::rondel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Export;
using testing::Listing;
using testing::ProgramRun;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// A recording of channels 3 and 9: 4 rows a file at 250 Hz, a header and
// two data files as rondel writes them.
class ExportFiles : public ::testing::Test {
  protected:
    void SetUp() override { testing::WriteStereoRecording(2); }
    static std::string Data(int rows, int base) { return testing::StereoData(rows, base); }
    static constexpr char kCsv0[] =
        "time_s,03 LEFT,09 RIGHT\n0.000000,0,1\n0.004000,10,11\n0.008000,20,21\n0.012000,30,31\n";

    TempDir dir_;
};

TEST_F(ExportFiles, NeverOverwritesAnInputOrAnExistingFileWithoutForce) {
    const std::string header = ReadText("RONDEL.HDR");
    const std::string second = ReadText("00000001.OUT");
    const std::vector<std::string> before = Listing();

    // Another recording as the output: kept, and the way out named.
    ProgramRun run = Export({"RONDEL.HDR", "00000000.OUT", "00000001.OUT"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("00000001.OUT exists; use --force"), std::string::npos) << run.output;
    EXPECT_EQ(ReadText("00000001.OUT"), second);

    // An input as the output: never, not even with --force.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"RONDEL.HDR", "00000000.OUT", "RONDEL.HDR"},
          {"--force", "RONDEL.HDR", "00000000.OUT", "RONDEL.HDR"},
          {"--force", "RONDEL.HDR", "00000000.OUT", "00000000.OUT"},
          {"--force", "--format", "wav", "RONDEL.HDR", "00000000.OUT", "./RONDEL.HDR"}}) {
        SCOPED_TRACE(args.back());
        run = Export(args);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("is the input"), std::string::npos) << run.output;
    }
    EXPECT_EQ(ReadText("RONDEL.HDR"), header);
    EXPECT_EQ(ReadText("00000000.OUT").size(), 16u);
    // Nothing left behind by the refusals.
    EXPECT_EQ(Listing(), before);

    // A new name is written; an existing one is replaced only with --force.
    run = Export({"RONDEL.HDR", "00000000.OUT", "first.csv"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadText("first.csv"), kCsv0);
    run = Export({"RONDEL.HDR", "00000001.OUT", "first.csv"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(ReadText("first.csv"), kCsv0);
    run = Export({"--force", "RONDEL.HDR", "00000001.OUT", "first.csv"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(ReadText("first.csv").find("0.000000,100,101\n"), std::string::npos);

    // A failed export (into a folder that does not exist) leaves nothing.
    run = Export({"RONDEL.HDR", "00000000.OUT", "missing/out.csv"});
    EXPECT_EQ(run.status, 1) << run.output;
    std::vector<std::string> expected = before;
    expected.push_back("first.csv");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(), expected);
}

TEST_F(ExportFiles, RefusesDevicesAndFilesLargerThanAnyValidFile) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    WriteText("BIG.HDR", ReadText("RONDEL.HDR") + std::string(1, '\0'));
    WriteText("SHORT.HDR", ReadText("RONDEL.HDR").substr(0, 1000));
    WriteText("LONG.OUT", Data(5, 0));
    const Case cases[] = {
        {{"RONDEL.HDR", "/dev/zero"}, "/dev/zero is not a regular file"},
        {{"/dev/zero", "00000000.OUT"}, "/dev/zero is not a regular file"},
        {{"BIG.HDR", "00000000.OUT"}, "BIG.HDR holds 1105 bytes, more than a valid file"},
        {{"SHORT.HDR", "00000000.OUT"}, "SHORT.HDR holds 1000 bytes; a header file holds 1104"},
        {{"RONDEL.HDR", "LONG.OUT"},
         "LONG.OUT holds 20 bytes, more than a valid file of its "
         "kind can (16 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProgramRun run = Export(c.args);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
    }
}

TEST_F(ExportFiles, RefusesDataThatDisagreesWithTheHeader) {
    fs::create_directory("folder.OUT");
    WriteText("EMPTY.OUT", "");
    WriteText("HALF.OUT", Data(2, 0));
    WriteText("RAGGED.OUT", Data(3, 0) + "x");
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    const Case cases[] = {
        {{"RONDEL.HDR", "folder.OUT"}, "folder.OUT is a directory"},
        {{"RONDEL.HDR", "EMPTY.OUT"}, "EMPTY.OUT is empty"},
        {{"RONDEL.HDR", "HALF.OUT"},
         "HALF.OUT holds 8 bytes, but the header describes data "
         "files of 4 rows of 2 samples, 16 bytes"},
        {{"RONDEL.HDR", "RAGGED.OUT"}, "RAGGED.OUT ends in a partial row: 1 bytes"},
        {{"--partial", "RONDEL.HDR", "RAGGED.OUT"}, "ends in a partial row"},
        {{"--partial", "RONDEL.HDR", "EMPTY.OUT"}, "EMPTY.OUT is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProgramRun run = Export(c.args);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("time_s"), std::string::npos) << "no CSV on a refusal";
    }

    // A shorter file of whole rows, such as RONDEL.TMP, when asked for.
    const ProgramRun run = Export({"--partial", "RONDEL.HDR", "HALF.OUT"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("HALF.OUT holds 2 of the 4 rows"), std::string::npos);
    EXPECT_NE(run.output.find("0.004000,10,11\n"), std::string::npos) << run.output;
}

TEST_F(ExportFiles, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* output;  // part of it
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: rondel-export [options] HEADER DATA [OUTPUT]"},
        {{},
         2,
         "name a HEADER, and its DATA files unless they lie beside it (see rondel-export --help)"},
        {{"--bogus", "RONDEL.HDR", "00000000.OUT"}, 2, "unknown option '--bogus'"},
        {{"--format", "mp3", "RONDEL.HDR", "00000000.OUT"},
         2,
         "--format is csv, wav or sr, not 'mp3'"},
        {{"--channels", "9", "RONDEL.HDR", "00000000.OUT"},
         0,
         "time_s,09 RIGHT\n0.000000,1\n0.004000,11\n"},
        {{"--channels", "9,4", "RONDEL.HDR", "00000000.OUT"},
         1,
         "channel 4 was not recorded (recorded: 3,9)"},
        {{"RONDEL.HDR", "nothere.OUT"}, 1, "cannot read nothere.OUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(no names)") : c.args[0]);
        const ProgramRun run = Export(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
        if (c.status == 2) {
            EXPECT_EQ(run.output.find("Options:"), std::string::npos);
        }
    }
}

TEST_F(ExportFiles, WavByNameOrFormatWithAChannelSelection) {
    ProgramRun run = Export({"--channels", "9", "RONDEL.HDR", "00000001.OUT", "right.WAV"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string mono = ReadText("right.WAV");
    ASSERT_EQ(mono.size(), 44u + 4 * 2);
    EXPECT_EQ(mono.substr(0, 4), "RIFF");
    EXPECT_EQ(mono[22], 1);                          // one channel
    EXPECT_EQ(static_cast<uint8_t>(mono[24]), 250);  // 250 Hz
    int16_t samples[4];
    std::memcpy(samples, mono.data() + 44, sizeof samples);
    EXPECT_EQ(std::vector<int16_t>(samples, samples + 4),
              (std::vector<int16_t>{101, 111, 121, 131}));

    run = Export({"--format", "wav", "RONDEL.HDR", "00000000.OUT", "both.dat"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string stereo = ReadText("both.dat");
    EXPECT_EQ(stereo.size(), 44u + 4 * 2 * 2);
    EXPECT_EQ(stereo[22], 2);
    EXPECT_EQ(stereo.substr(44), ReadText("00000000.OUT"));

    // To standard output when it is not a terminal, as in a pipe.
    run = Export({"--format", "wav", "RONDEL.HDR", "00000000.OUT"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, stereo);
}

// --- A recording of the board model's WAV replay -------------------------

constexpr uint32_t kReplayRate = 100;  // Hz: each replayed sample held 10 ms
constexpr int kReplayFrames = 40;

// The replayed signal: distinct levels, so that a match is no accident.
int16_t Replayed(int channel, int frame) {
    return static_cast<int16_t>(((frame * 17 + channel * 11) % kReplayFrames - 20) * 800 +
                                channel * 137);
}

std::string ReplayWav() {
    auto le16 = [](std::string& s, uint32_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    auto le32 = [&](std::string& s, uint32_t v) {
        le16(s, v & 0xFFFF);
        le16(s, v >> 16);
    };
    const uint32_t data_bytes = kReplayFrames * 2 * 2;
    std::string wav = "RIFF";
    le32(wav, 36 + data_bytes);
    wav += "WAVEfmt ";
    le32(wav, 16);
    le16(wav, 1);
    le16(wav, 2);
    le32(wav, kReplayRate);
    le32(wav, kReplayRate * 4);
    le16(wav, 4);
    le16(wav, 16);
    wav += "data";
    le32(wav, data_bytes);
    for (int f = 0; f < kReplayFrames; ++f) {
        for (int c = 0; c < 2; ++c) le16(wav, static_cast<uint16_t>(Replayed(c, f)));
    }
    return wav;
}

// The share of `got` that matches the replayed channel, at the best start
// time: the held sample at each row's time, within rounding.
double BestMatch(const std::vector<int16_t>& got, int channel, double rate) {
    const double period = static_cast<double>(kReplayFrames) / kReplayRate;
    size_t best = 0;
    for (double start = 0; start < period; start += 0.00005) {
        size_t matches = 0;
        for (size_t k = 0; k < got.size(); ++k) {
            const double t = start + static_cast<double>(k) / rate;
            const int frame =
                static_cast<int>(std::fmod(std::floor(t * kReplayRate), kReplayFrames));
            if (std::abs(got[k] - Replayed(channel, frame)) <= 2) ++matches;
        }
        best = std::max(best, matches);
    }
    return static_cast<double>(best) / static_cast<double>(got.size());
}

TEST(ExportRecording, WavOfTheModelsWavReplayGivesBackTheReplayedSamples) {
    TempDir dir;
    WriteText("replay.wav", ReplayWav());
    const std::string description =
        "default zero\nchannel 2 wav file=" + (dir.path() / "replay.wav").string() +
        " channel=0\nchannel 6 wav file=" + (dir.path() / "replay.wav").string() + " channel=1\n";
    testing::ServiceProcess service({"--speed", "1"}, description);
    ASSERT_TRUE(service.started());

    // 1000 rows of channels 2 and 6 at about 1000 Hz: ten rows per
    // replayed sample; the filter settles within a row.
    WriteText("replay.ini",
              "Channel 2 = \"LEFT\"\nChannel 6 = \"RIGHT\"\nSamplingRate = 1000\n"
              "ChBufPts = 500\nBlocks = 2\nFilterCoeff = 0.5\nDisplayData = OFF\n"
              "OutputFileMode = SEQUENTIAL\n");
    testing::RondelProcess rondel(dir.path(), "replay.ini");
    rondel.SendKeys("\r");
    ASSERT_TRUE(testing::WaitUntil([] { return fs::exists("00000000.OUT"); }, 60s))
        << rondel.Console();
    rondel.SendKeys("q");
    rondel.Wait(20s);

    const ProgramRun run = Export({"RONDEL.HDR", "00000000.OUT", "replay-out.wav"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::string error;
    const auto header = ParseHeader(ReadText("RONDEL.HDR"), &error);
    ASSERT_TRUE(header) << error;
    const std::string wav = ReadText("replay-out.wav");
    ASSERT_EQ(wav.size(), 44u + 1000 * 2 * 2);
    EXPECT_EQ(wav[22], 2);
    uint32_t rate = 0;
    std::memcpy(&rate, wav.data() + 24, 4);
    EXPECT_EQ(rate, static_cast<uint32_t>(std::lround(header->sampling_rate)));

    for (int c = 0; c < 2; ++c) {
        std::vector<int16_t> channel;
        for (size_t at = 44 + 2 * c; at < wav.size(); at += 4) {
            int16_t v = 0;
            std::memcpy(&v, wav.data() + at, 2);
            channel.push_back(v);
        }
        // Only the rows whose filter window straddles a step of the replay
        // (one in ten) may differ.
        EXPECT_GE(BestMatch(channel, c, header->sampling_rate), 0.85) << "channel " << c;
    }
}

}  // namespace
}  // namespace talvor::rondel
