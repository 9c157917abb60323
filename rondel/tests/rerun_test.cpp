// A run in a directory that already holds a recording: the names the run
// needs are checked before any file is written, and a file in the way stops
// it with the file's name and what to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rondel/tests/fake_board.h"
#include "rondel/tests/temp_dir.h"

namespace talvor::rondel {
namespace {

namespace fs = std::filesystem;
using testing::FakeBoard;
using testing::FakeKeys;
using testing::MakeBuffer;
using testing::ReadText;
using testing::RunResult;
using testing::RunWithSettings;
using testing::TempDir;
using testing::WriteText;

constexpr char kSettings[] = "ChBufPts = 4\nDisplayData = OFF\nChannel 0 = \"A\"\n";

RunResult RunOnce(const std::string& extra, int buffers = 2) {
    FakeBoard board;
    for (int i = 0; i < buffers; ++i) {
        board.buffers.push_back(MakeBuffer(1, 4, [i](int r, int) { return int16_t(i * 10 + r); }));
    }
    FakeKeys keys([&board] { return board.buffers.empty(); });
    return RunWithSettings(std::string(kSettings) + extra, board, keys);
}

struct Rerun {
    const char* name;
    std::vector<std::string> present;  // files of an earlier recording (RONDEL.HDR: not this run's)
    std::string settings;
    std::string says;  // empty: the run goes ahead
};

TEST(RondelRerun, AFileInTheWayStopsTheRunBeforeAnythingIsWritten) {
    const Rerun cases[] = {
        {"single file present",
         {"RONDEL.HDR", "RONDEL.OUT"},
         "",
         "RONDEL.OUT is in the way of this run's data file: move it away, run rondel in another "
         "directory, or set OutputFileMode = SEQUENTIAL"},
        {"sequence taken",
         {"RONDEL.HDR", "00000000.OUT", "00000001.OUT"},
         "OutputFileMode = SEQUENTIAL\n",
         "00000000.OUT is in the way of this run's data files (00000000.OUT on): move it away, run "
         "rondel in another directory, or set OutputSeqStart = 0x2"},
        {"sequence taken further on",
         {"RONDEL.HDR", "00000003.OUT"},
         "OutputFileMode = SEQUENTIAL\nOutputSeqStart = 0x2\n",
         "00000003.OUT is in the way of this run's data files (00000002.OUT on)"},
        {"blocks left over",
         {"RONDEL.TMP"},
         "OutputFileMode = SEQUENTIAL\n",
         "RONDEL.TMP holds blocks left by an earlier run, which this run would overwrite"},
        {"clock names ahead",
         {"5F000001.OUT"},
         "OutputFileMode = TIME\n",
         "5F000001.OUT is in the way of this run's data files, named by the clock"},
        {"header of another recording",
         {"RONDEL.HDR", "00000000.OUT"},
         "OutputFileMode = SEQUENTIAL\nOutputSeqStart = 0x10\n",
         "RONDEL.HDR describes the recording already here (1 data files, 00000000.OUT first) and "
         "this run's settings differ: move the recording away or run rondel in another directory"},
        {"header, no data files", {"RONDEL.HDR"}, "", ""},
        {"earlier names only",
         {"00000000.OUT"},
         "OutputFileMode = SEQUENTIAL\nOutputSeqStart = 0x1\n",
         ""},
        {"other files", {"notes.txt", "0000000a.OUT", "RONDEL.OUT.bak"}, "", ""},
    };
    for (const Rerun& c : cases) {
        TempDir dir;
        for (const std::string& name : c.present) WriteText(name, "earlier " + name);
        const RunResult r = RunOnce(c.settings);
        if (c.says.empty()) {
            EXPECT_EQ(r.status, 0) << c.name << "\n" << r.console;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.console.find("ERROR[rondel]: " + c.says), std::string::npos) << c.name << "\n"
                                                                                 << r.console;
        EXPECT_NE(ReadText("RONDEL.ERR").find(c.says), std::string::npos) << c.name;
        // Nothing of the earlier recording was touched, nothing new written.
        for (const std::string& name : c.present) {
            EXPECT_EQ(ReadText(name), "earlier " + name) << c.name << ": " << name;
        }
        EXPECT_FALSE(fs::exists("RONDEL.RPT")) << c.name;
        if (std::find(c.present.begin(), c.present.end(), "RONDEL.HDR") == c.present.end()) {
            EXPECT_FALSE(fs::exists("RONDEL.HDR")) << c.name;
        }
    }
}

// The same settings again with a new sequence start: the header still
// describes the earlier files, so the recording goes on beside them.
TEST(RondelRerun, SameSettingsContinueTheRecording) {
    TempDir dir;
    ASSERT_EQ(
        RunOnce("OutputFileMode = SEQUENTIAL\nOutputBlocks = 1\nOutputSeqStart = 0x0\n").status, 0);
    ASSERT_TRUE(fs::exists("00000001.OUT"));
    const std::string header = ReadText("RONDEL.HDR");
    const RunResult r =
        RunOnce("OutputFileMode = SEQUENTIAL\nOutputBlocks = 1\nOutputSeqStart = 0x2\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(fs::exists("00000003.OUT"));
    EXPECT_EQ(ReadText("RONDEL.HDR"), header);
}

}  // namespace
}  // namespace talvor::rondel
