// The run without hardware: header file, trigger rule, file naming and
// completion, buffer processing, the main loop's keys, overflow and display,
// all over prepared buffers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rondel/buffer_view.h"
#include "rondel/output_files.h"
#include "rondel/tests/fake_board.h"
#include "rondel/tests/temp_dir.h"
#include "rondel/trigger.h"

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

// The runs' clock stands at 0x5F000000; the error log shows it in UTC.
class UtcClock : public ::testing::Environment {
  public:
    // Sets TZ to UTC and calls tzset so that time conversion in this process follows the new zone
    // before any test runs; the expected error-log timestamps below hold only in UTC.
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
};
// Registering at static initialization makes gtest call SetUp once before the first test; gtest
// owns the environment object, and the variable exists only to force the call.
const auto* const kUtcClock = ::testing::AddGlobalTestEnvironment(new UtcClock);

// Gives the exact line a run appends to RONDEL.ERR for a message: the fixed clock's date and time
// in brackets, the message, then a newline.
std::string LogLine(const std::string& message) {
    return "[07/04/20] [04:05:20] : " + message + "\n";
}

// Turns sample bytes into a string so they compare directly with a file read by ReadText.
std::string Bytes(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// Buffers of 2 channels x 4 rows whose samples tell buffer, row and channel apart.
std::vector<uint8_t> Numbered(int buffer, int channels = 2, int rows = 4) {
    // Each sample is buffer*100 + row*10 + channel, so buffer 3, row 2, channel 1 holds 321; a
    // sample written to the wrong file, row or channel changes the bytes compared, and the counts
    // used here stay far inside the 16-bit range.
    return MakeBuffer(channels, rows, [buffer](int r, int c) {
        return static_cast<int16_t>(buffer * 100 + r * 10 + c);
    });
}

// The base settings for the run tests: 4 points per buffer to match Numbered, no data display, and
// the trigger switched ON only for channel 1, since a Trigger statement applies to the Channel
// just before it.
constexpr char kTwoChannels[] =
    "ChBufPts = 4\nDisplayData = OFF\nChannel 0 = \"A\"\nChannel 1 = \"B\"\nTrigger = ON\n";

// Runs `extra` settings over `count` numbered buffers until they are used up.
RunResult RunBuffers(const std::string& extra, int count, FakeBoard& board) {
    // The fake board hands these out in queue order, buffer 0 first.
    for (int i = 0; i < count; ++i) board.buffers.push_back(Numbered(i));
    // Quitting is signalled once the queue is empty, so the main loop stops after the last buffer
    // instead of polling forever.
    FakeKeys keys([&board] { return board.buffers.empty(); });
    // The extra settings follow the base text, so a repeated keyword such as DisplayData overrides
    // the base value.
    return RunWithSettings(std::string(kTwoChannels) + extra, board, keys);
}

TEST(RondelHeader, LayoutOfTheHeaderFile) {
    TempDir dir;
    FakeBoard board;
    FakeKeys keys([] { return true; });
    // Quitting at the start prompt means the header and report are written but nothing is
    // recorded.
    keys.start_key = 'q';
    const RunResult r = RunWithSettings(
        "Channel 12 = \"A long title here\"\nChannel 3 = \"B\"\nOutputBlocks = 3\nChBufPts = 100\n"
        "FilterCoeff = 0.75\nSamplingRate = 1000\n",
        board, keys);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string h = ReadText("RONDEL.HDR");
    // The checks below walk the 1104 bytes by offset: a 32-byte name field, 4-byte integers,
    // 8-byte doubles from offset 48, then 16-byte channel entries from offset 80.
    ASSERT_EQ(h.size(), 1104u);
    EXPECT_EQ(h.substr(0, 32), std::string("KV ZELKAN") + std::string(23, '\0'));
    // Reads a native-endian value at a byte offset with memcpy, avoiding unaligned access through
    // the string's data.
    auto i32 = [&h](size_t at) {
        int32_t v;
        std::memcpy(&v, h.data() + at, 4);
        return v;
    };
    auto f64 = [&h](size_t at) {
        double v;
        std::memcpy(&v, h.data() + at, 8);
        return v;
    };
    EXPECT_EQ(i32(32), 2);
    // 300 matches OutputBlocks 3 times ChBufPts 100.
    EXPECT_EQ(i32(36), 300);
    EXPECT_EQ(i32(40), 2);
    EXPECT_EQ(i32(44), 1);
    // 10 MHz / (2 channels x 72 ticks x 69 conversions), held as single precision.
    EXPECT_EQ(f64(48), static_cast<double>(static_cast<float>(1e7 / (2 * 72 * 69))));
    // Then 1.0, FilterCoeff 0.75, and 0.25, which is 1 - FilterCoeff.
    EXPECT_EQ(f64(56), 1.0);
    EXPECT_EQ(f64(64), 0.75);
    EXPECT_EQ(f64(72), 0.25);
    // Each channel entry is a 4-byte channel number followed by a 12-byte title field, in the
    // order the Channel statements came, so channel 12 comes before channel 3.
    EXPECT_EQ(i32(80), 12);
    // A title longer than the field keeps 11 characters and ends with a zero byte: "A long title
    // here" becomes "A long titl".
    EXPECT_EQ(h.substr(84, 12), std::string("A long titl") + '\0');
    EXPECT_EQ(i32(96), 3);
    EXPECT_EQ(h.substr(100, 12), std::string("B") + std::string(11, '\0'));
    // All bytes after the two entries are zero.
    EXPECT_EQ(h.substr(112), std::string(1104 - 112, '\0'));
}

TEST(RondelTrigger, ThresholdWindowPerChannel) {
    // Entry 0 has its trigger ON and entry 1 OFF; each buffer below has 2 channels of 10 rows, and
    // only channel 0's samples may trip the window.
    const std::vector<ChannelEntry> on_off = {{0, "a", true}, {1, "b", false}};
    struct Case {
        const char* name;
        std::function<int16_t(int, int)> sample;
        uint32_t threshold;
        bool triggers;
    };
    // The spike case worked through: channel 0 holds 400 in row 3 and 0 elsewhere, so its mean is
    // 40 and threshold 50 gives the window -10..90; 400 lies outside and triggers. In the flat
    // cases every sample sits on the mean, so threshold 1 cannot trip them, even at -32768.
    const std::vector<Case> cases = {
        {"flat", [](int, int) -> int16_t { return 500; }, 1, false},
        {"flat at the extreme", [](int, int) -> int16_t { return -32768; }, 1, false},
        {"spike on the trigger channel",
         [](int r, int c) -> int16_t { return c == 0 && r == 3 ? 400 : 0; }, 50, true},
        {"spike on a channel whose trigger is OFF",
         [](int r, int c) -> int16_t { return c == 1 && r == 3 ? 30000 : 0; }, 1, false},
        // mean 10 (truncated from 10.x), window 5..15: 15 is inside, 16 is not.
        {"on the edge stays inside",
         [](int r, int) -> int16_t { return r == 0 ? 15 : (r == 1 ? 5 : 10); }, 5, false},
        {"one past the edge", [](int r, int) -> int16_t { return r == 0 ? 16 : (r == 1 ? 4 : 10); },
         5, true},
        // The window is limited to the 16-bit range, so a full-scale sample can
        // never lie beyond it.
        {"clamped window", [](int r, int) -> int16_t { return r == 0 ? 32767 : 0; }, 32768, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = MakeBuffer(2, 10, c.sample);
        EXPECT_EQ(ThresholdTriggered(BufferView(bytes, 2, 10), on_off, c.threshold), c.triggers)
            << c.name;
    }
}

TEST(RondelTrigger, FilesLeftAfterTriggers) {
    const std::vector<ChannelEntry> ch = {{0, "a", true}};
    const auto quiet = MakeBuffer(1, 4, [](int, int) -> int16_t { return 0; });
    const auto spike = MakeBuffer(1, 4, [](int r, int) -> int16_t { return r == 2 ? 999 : 0; });
    // Threshold 10 and two files to save per trigger; each buffer is one channel of 4 rows.
    ThresholdTrigger t(10, 2);
    bool fired = false;
    // No file pending and no spike, so Keep discards the buffer. The spike buffer has mean 999/4 =
    // 249, window 239..259, so both 999 and the zeros lie outside.
    EXPECT_FALSE(t.Keep(BufferView(quiet, 1, 4), ch, &fired));
    EXPECT_TRUE(t.Keep(BufferView(spike, 1, 4), ch, &fired));
    EXPECT_TRUE(fired);
    // A trigger starts a count of the files still to save.
    EXPECT_EQ(t.files_left(), 2u);
    t.FileCompleted();
    // A trigger while saving: two more files after the one in progress.
    EXPECT_TRUE(t.Keep(BufferView(spike, 1, 4), ch, &fired));
    EXPECT_EQ(t.files_left(), 3u);
    // Two completions bring the count from 3 to 1, so the next quiet buffer is still kept, while
    // fired reports that this buffer caused no new trigger.
    t.FileCompleted();
    t.FileCompleted();
    EXPECT_TRUE(t.Keep(BufferView(quiet, 1, 4), ch, &fired));
    EXPECT_FALSE(fired);
    t.FileCompleted();
    // With the count at zero a quiet buffer is discarded again.
    EXPECT_FALSE(t.Keep(BufferView(quiet, 1, 4), ch, &fired));
}

TEST(RondelFiles, NamesAndRenameWithoutReplacing) {
    // No output mode yields no name, and single mode ignores the number and time arguments.
    EXPECT_EQ(FinalDataFileName(OutputFileMode::kNone, 0, 0, 0), "");
    EXPECT_EQ(FinalDataFileName(OutputFileMode::kSingle, 5, 9, 0), "RONDEL.OUT");
    // Sequential names are the second argument plus the third as eight hex digits: 0x10 + 1 gives
    // 00000011, and 0xFFFFFFFF + 1 wraps to 00000000 in 32 bits.
    EXPECT_EQ(FinalDataFileName(OutputFileMode::kSequential, 0x10, 1, 0), "00000011.OUT");
    EXPECT_EQ(FinalDataFileName(OutputFileMode::kSequential, 0xFFFFFFFF, 1, 0), "00000000.OUT");
    // Time mode prints the fourth argument as eight hex digits.
    EXPECT_EQ(FinalDataFileName(OutputFileMode::kTime, 0, 0, 0x5F5E0FFA), "5F5E0FFA.OUT");

    TempDir dir;
    WriteText("a", "new");
    WriteText("b", "old");
    // An existing target is never replaced: the rename reports failure and both files keep their
    // contents.
    EXPECT_FALSE(RenameNoReplace("a", "b"));
    EXPECT_EQ(ReadText("b"), "old");
    EXPECT_EQ(ReadText("a"), "new");
    EXPECT_TRUE(RenameNoReplace("a", "c"));
    EXPECT_EQ(ReadText("c"), "new");
    EXPECT_FALSE(fs::exists("a"));

    // The first-block flag truncates the file; later blocks append.
    EXPECT_EQ(AppendBlock("t", true, "12"), FileResult::kOk);
    EXPECT_EQ(AppendBlock("t", false, "34"), FileResult::kOk);
    EXPECT_EQ(ReadText("t"), "1234");
    EXPECT_EQ(AppendBlock("t", true, "5"), FileResult::kOk);  // a first block starts anew
    EXPECT_EQ(ReadText("t"), "5");
}

// Data files are as readable as the umask allows (0666 less the umask), also
// when an older, private RONDEL.TMP is in the way; a RONDEL.TMP that is a
// link is replaced, never written through.
TEST(RondelRun, TemporaryDataFileTakesTheModeTheUmaskGives) {
    TempDir dir;
    // umask returns the old mask, restored after the loop, since the mask applies to every file
    // the test process creates.
    const mode_t saved = ::umask(0);
    for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        WriteText("t", "old");
        // The stale file is owner-only, so a result of 0666 less the mask shows the new mode does
        // not come from the file already there.
        fs::permissions("t", fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(AppendBlock("t", true, "12"), FileResult::kOk);
        ASSERT_EQ(AppendBlock("t", false, "34"), FileResult::kOk);
        EXPECT_EQ(ReadText("t"), "1234");
        // For mask 022 the file must be 0644, for 002 it must be 0664, and for 077 it must be
        // 0600.
        EXPECT_EQ(static_cast<mode_t>(fs::status("t").permissions() & fs::perms::all),
                  0666 & ~mask);
    }
    ::umask(saved);

    WriteText("elsewhere", "keep");
    fs::remove("t");
    // t is now a link to elsewhere; starting a file must replace the link and leave the target's
    // content untouched.
    fs::create_symlink("elsewhere", "t");
    ASSERT_EQ(AppendBlock("t", true, "5"), FileResult::kOk);
    EXPECT_EQ(ReadText("elsewhere"), "keep");
    EXPECT_FALSE(fs::is_symlink("t"));
    EXPECT_EQ(ReadText("t"), "5");
}

TEST(RondelRun, SequentialFilesFromSeqStart) {
    TempDir dir;
    FakeBoard board;
    const RunResult r =
        RunBuffers("OutputFileMode = SEQUENTIAL\nOutputSeqStart = 0x10\n", 5, board);
    // With the default two blocks per file, buffers 0-1 and 2-3 fill files numbered up from
    // OutputSeqStart, and buffer 4 stays alone in RONDEL.TMP when the input runs out.
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(ReadText("00000010.OUT"), Bytes(Numbered(0)) + Bytes(Numbered(1)));
    EXPECT_EQ(ReadText("00000011.OUT"), Bytes(Numbered(2)) + Bytes(Numbered(3)));
    EXPECT_EQ(ReadText("RONDEL.TMP"), Bytes(Numbered(4)));  // a file in progress
    EXPECT_NE(r.console.find("RONDEL.TMP keeps 1 of 2 blocks of an unfinished data file\n"),
              std::string::npos)
        << r.console;
    EXPECT_FALSE(fs::exists("00000012.OUT"));
    EXPECT_NE(r.console.find("Buffer[00000000] block 00 -> RONDEL.TMP\n"
                             "Buffer[00000001] block 01 -> RONDEL.TMP\n"
                             "RONDEL.TMP renamed to 00000010.OUT ... \n"),
              std::string::npos)
        << r.console;
    // One Start and one Stop for the whole run, and Close last.
    EXPECT_EQ(board.calls,
              (std::vector<std::string>{"SetBaseIo", "Init 2 4 693", "Start", "Stop", "Close"}));
}

TEST(RondelRun, SingleModeFailsItsSecondRename) {
    for (bool exit_on_error : {true, false}) {
        TempDir dir;
        FakeBoard board;
        const RunResult r =
            RunBuffers(std::string("ExitOnError = ") + (exit_on_error ? "ON" : "OFF"), 6, board);
        // ExitOnError ON makes the failed rename end the run with status 1; OFF keeps going with
        // status 0.
        EXPECT_EQ(r.status, exit_on_error ? 1 : 0) << r.console;
        EXPECT_EQ(ReadText("RONDEL.OUT"), Bytes(Numbered(0)) + Bytes(Numbered(1)));
        EXPECT_NE(
            r.console.find(
                "ERROR[rondel]: RONDEL.TMP rename failed: RONDEL.OUT already exists and is kept\n"),
            std::string::npos);
        const std::string entry =
            LogLine("RONDEL.TMP rename failed: RONDEL.OUT already exists and is kept");
        // With ExitOnError OFF the files of buffers 2-3 and 4-5 both meet the existing RONDEL.OUT,
        // so the same entry is logged twice.
        EXPECT_EQ(ReadText("RONDEL.ERR"), exit_on_error ? entry : entry + entry);
        if (exit_on_error) {
            // The run stopped right after the fourth buffer completed the second file, which stays
            // in RONDEL.TMP.
            EXPECT_EQ(board.taken, 4);
            EXPECT_EQ(ReadText("RONDEL.TMP"), Bytes(Numbered(2)) + Bytes(Numbered(3)));
        } else {
            // The run went on; the next kept buffer started the file anew.
            EXPECT_EQ(board.taken, 6);
            EXPECT_EQ(ReadText("RONDEL.TMP"), Bytes(Numbered(4)) + Bytes(Numbered(5)));
        }
        EXPECT_EQ(board.calls.back(), "Close");
    }
}

// Names of the .OUT files in the current directory, sorted because directory order is unspecified.
std::vector<std::string> OutFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) {
        if (e.path().extension() == ".OUT") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RondelRun, ThresholdSavesTheFilesAfterASpike) {
    TempDir dir;
    FakeBoard board;
    for (int i = 0; i < 10; ++i) {
        // Quiet buffers hold 100 on channel 0 and 101 on channel 1; only buffer 5 has 2000 in
        // channel 1, row 2.
        board.buffers.push_back(MakeBuffer(2, 4, [i](int r, int c) -> int16_t {
            return i == 5 && c == 1 && r == 2 ? 2000 : static_cast<int16_t>(100 + c);
        }));
    }
    // Copies are taken now because the run consumes the board's queue.
    const std::vector<uint8_t> spike = board.buffers[5];
    const std::vector<uint8_t> after = board.buffers[6];
    FakeKeys keys([&board] { return board.buffers.empty(); });
    const RunResult r = RunWithSettings(
        std::string(kTwoChannels) +
            "TriggerType = THRESHOLD\nTriggerThreshold = 100\nTriggerFilesToSave = 2\n"
            "OutputBlocks = 1\nOutputFileMode = SEQUENTIAL\n",
        board, keys);
    EXPECT_EQ(r.status, 0) << r.console;
    // Worked through: buffer 5's channel 1 mean is (2000 + 3*101)/4 = 575, window 475..675, so it
    // triggers; with one block per file and two files to save, buffers 5 and 6 become files 0 and
    // 1, and buffer 7 is discarded.
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"00000000.OUT", "00000001.OUT"}));
    EXPECT_EQ(ReadText("00000000.OUT"), Bytes(spike));
    EXPECT_EQ(ReadText("00000001.OUT"), Bytes(after));
    EXPECT_NE(r.console.find("Buffer[00000004] discarded\nAmplitude exceeds threshold\n"
                             "Buffer[00000005] block 00 -> RONDEL.TMP\n"),
              std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find("Buffer[00000007] discarded\n"), std::string::npos);
}

TEST(RondelRun, SpikeOnAChannelWhoseTriggerIsOffSavesNothing) {
    TempDir dir;
    FakeBoard board;
    for (int i = 0; i < 6; ++i) {
        board.buffers.push_back(MakeBuffer(2, 4, [i](int r, int c) -> int16_t {
            return i == 3 && c == 0 && r == 1 ? 30000 : 0;  // channel 0's trigger is OFF
        }));
    }
    FakeKeys keys([&board] { return board.buffers.empty(); });
    // Blocks is the short name of OutputBlocks; with threshold 1 the 30000 spike would trip any
    // channel whose trigger were ON.
    const RunResult r = RunWithSettings(
        std::string(kTwoChannels) + "TriggerType = THRESHOLD\nTriggerThreshold = 1\nBlocks = 1\n",
        board, keys);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_FALSE(fs::exists("RONDEL.TMP"));
    EXPECT_EQ(r.console.find("Amplitude"), std::string::npos);
}

TEST(RondelRun, ModeNoneWritesOnlyTheHeader) {
    TempDir dir;
    FakeBoard board;
    // DisplayInfo OFF leaves only the prompt and one line per buffer on the console.
    const RunResult r = RunBuffers("OutputFileMode = NONE\nDisplayInfo = OFF\n", 3, board);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.console,
        "Hit ENTER to start, q or Ctrl+C to quit (q also ends the run) ... \n\n"
        "Buffer[00000000] processed\nBuffer[00000001] processed\nBuffer[00000002] processed\n");
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_FALSE(fs::exists("RONDEL.TMP"));
    // The header and report are still written when no data files are.
    EXPECT_EQ(fs::file_size("RONDEL.HDR"), 1104u);
    EXPECT_TRUE(fs::exists("RONDEL.RPT"));
}

TEST(RondelRun, OverflowWhenThePcFallsBehind) {
    {
        TempDir dir;
        FakeBoard board;
        // The fake board reports an overflow once two buffers have been taken.
        board.overflow_after = {2};
        const RunResult r = RunBuffers("OutputFileMode = NONE\n", 5, board);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.console.find("Buffer[00000001] processed\n"
                                 "ERROR[rondel]: data overflow during PC processing ...\n"),
                  std::string::npos)
            << r.console;
        EXPECT_NE(ReadText("RONDEL.ERR").find("data overflow during PC processing ..."),
                  std::string::npos);
        // With ExitOnError ON the run stops there: only two buffers taken, then Stop and Close.
        EXPECT_EQ(board.taken, 2);
        EXPECT_EQ(board.calls, (std::vector<std::string>{"SetBaseIo", "Init 2 4 693", "Start",
                                                         "Stop", "Close"}));
    }
    {
        TempDir dir;
        FakeBoard board;
        board.overflow_after = {2};
        const RunResult r = RunBuffers("OutputFileMode = NONE\nExitOnError = OFF\n", 5, board);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(board.taken, 5);  // restarted, and the counters went on
        EXPECT_NE(r.console.find("Buffer[00000004] processed\n"), std::string::npos);
        // With ExitOnError OFF the board is started again after the overflow, so Start and Stop
        // appear twice.
        EXPECT_EQ(board.calls, (std::vector<std::string>{"SetBaseIo", "Init 2 4 693", "Start",
                                                         "Stop", "Start", "Stop", "Close"}));
    }
}

TEST(RondelRun, LostBufferIsReported) {
    for (bool exit_on_error : {true, false}) {
        TempDir dir;
        FakeBoard board;
        // The fake board drops a buffer after the second one.
        board.lost_after = {2};
        const RunResult r = RunBuffers(
            std::string("OutputFileMode = NONE\nExitOnError = ") + (exit_on_error ? "ON" : "OFF"),
            6, board);
        EXPECT_EQ(r.status, exit_on_error ? 1 : 0) << r.console;
        EXPECT_NE(r.console.find("Buffer[00000001] processed\n"
                                 "ERROR[rondel]: data overflow, a buffer was lost before the PC "
                                 "took it\n"),
                  std::string::npos)
            << r.console;
        // Going on, the buffer taken is processed and the counters go on.
        EXPECT_EQ(board.taken, exit_on_error ? 3 : 5);
        if (!exit_on_error) {
            EXPECT_NE(r.console.find("Buffer[00000004] processed\n"), std::string::npos);
        }
    }
    // Restarts after an overflow begin again with buffer 1: no false alarm.
    TempDir dir;
    FakeBoard board;
    board.overflow_after = {1, 2, 3};
    const RunResult r = RunBuffers("OutputFileMode = NONE\nExitOnError = OFF\n", 5, board);
    // Three overflows and restarts, yet all five buffers are taken and no loss is reported.
    EXPECT_EQ(r.console.find("a buffer was lost"), std::string::npos) << r.console;
    EXPECT_EQ(board.taken, 5);
}

TEST(RondelRun, DataDisplayShowsTenChannelsOfFifteenRows) {
    std::string channels;
    // Twelve channels, more than the display shows.
    for (int c = 0; c < 12; ++c) channels += "Channel " + std::to_string(c) + " = \"x\"\n";
    {
        TempDir dir;
        FakeBoard board;
        // Sample = row*16 + channel - 5, so row 0 starts at -5, and 20 rows exceed the 15 shown.
        board.buffers.push_back(MakeBuffer(
            12, 20, [](int r, int c) -> int16_t { return static_cast<int16_t>(r * 16 + c - 5); }));
        FakeKeys keys([&board] { return board.buffers.empty(); });
        const RunResult r = RunWithSettings(
            channels + "ChBufPts = 20\nOutputFileMode = NONE\nDisplayInfo = OFF\n", board, keys);
        std::string expected = "Acquired data (partial) ... \n\n";
        for (int row = 0; row < 15; ++row) {
            for (int c = 0; c < 10; ++c) {
                char cell[16];
                // Each cell is the sample as an unsigned 16-bit value in four hex digits, so -5
                // prints as FFFB; "  ..." ends each row because channels 10 and 11 are cut.
                std::snprintf(cell, sizeof cell, "  %04X", static_cast<uint16_t>(row * 16 + c - 5));
                expected += cell;
            }
            expected += "  ...\n";
        }
        expected += "\n";
        EXPECT_NE(r.console.find("Buffer[00000000] processed\n" + expected), std::string::npos)
            << r.console;
        // Row 0, channels 0 and 1: -5 and -4.
        EXPECT_NE(r.console.find("  FFFB  FFFC"), std::string::npos);
    }
    {
        TempDir dir;
        FakeBoard board;
        board.buffers.push_back(
            MakeBuffer(2, 3, [](int r, int c) -> int16_t { return r * 2 + c; }));
        FakeKeys keys([&board] { return board.buffers.empty(); });
        // DisplayData = ON after the base text's OFF turns the display on; 2 channels and 3 rows
        // fit, so no row ends in "...".
        const RunResult r = RunWithSettings(
            std::string(kTwoChannels) + "ChBufPts = 3\nDisplayData = ON\nOutputFileMode = NONE\n",
            board, keys);
        EXPECT_NE(r.console.find("Acquired data (partial) ... \n\n"
                                 "  0000  0001\n  0002  0003\n  0004  0005\n\n"),
                  std::string::npos)
            << r.console;
    }
}

TEST(RondelRun, PollsAtATenthOfTheBufferTimeAndQuitsOnQ) {
    TempDir dir;
    FakeBoard board;  // no buffers ever
    int checks = 0;
    // Quitting is reported on the third key check.
    FakeKeys keys([&checks] { return ++checks == 3; });
    int64_t slept = -1;
    const RunResult r = RunWithSettings("", board, keys, &slept);
    EXPECT_EQ(r.status, 0);
    // With the default 4 channels of 1500 points a buffer lasts 14.9904 s; a tenth is 1.49904 s,
    // passed to the sleep as 1499 milliseconds, truncated.
    EXPECT_EQ(slept, 1499);  // 14.9904 s buffers
    EXPECT_NE(r.console.find("Waiting 14.99 sec for first buffer ...\n"), std::string::npos);
    EXPECT_EQ(board.calls.back(), "Close");
}

TEST(RondelRun, StartKeyQuitsOrStarts) {
    struct Case {
        int32_t key;
        bool starts;
    };
    // q, Q, 3 (the code Ctrl+C gives) and -1 (input ended) quit; Enter and space start.
    for (const Case& c : std::vector<Case>{
             {'q', false}, {'Q', false}, {3, false}, {-1, false}, {'\r', true}, {' ', true}}) {
        TempDir dir;
        FakeBoard board;
        FakeKeys keys([] { return true; });
        keys.start_key = c.key;
        const RunResult r = RunWithSettings("OutputFileMode = NONE\n", board, keys);
        EXPECT_EQ(r.status, 0) << c.key;
        const std::vector<std::string> started = {"SetBaseIo", "Init 4 1500 346", "Start", "Stop",
                                                  "Close"};
        // Quitting at the prompt skips Start, but the board is still stopped and closed.
        const std::vector<std::string> quit = {"SetBaseIo", "Init 4 1500 346", "Stop", "Close"};
        EXPECT_EQ(board.calls, c.starts ? started : quit) << c.key;
        // Input that ended says why nothing ran.
        EXPECT_EQ(r.console.find("Standard input ended at the start prompt: quitting without a "
                                 "run") != std::string::npos,
                  c.key == -1)
            << r.console;
    }
}

TEST(RondelRun, InitFailureIsFatalAndLogged) {
    TempDir dir;
    FakeBoard board;
    // An Init result of 0 means failure.
    board.init_result = 0;
    FakeKeys keys([] { return true; });
    const RunResult r = RunWithSettings("", board, keys);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.console.find("ERROR[rondel]: ZELKAN_Init failed, check system settings and power\n"),
        std::string::npos);
    EXPECT_EQ(ReadText("RONDEL.ERR"),
              LogLine("ZELKAN_Init failed, check system settings and power"));
    // A failed Init still stops and closes the board, and the start prompt never appears.
    EXPECT_EQ(board.calls,
              (std::vector<std::string>{"SetBaseIo", "Init 4 1500 346", "Stop", "Close"}));
    EXPECT_EQ(r.console.find("Hit ENTER"), std::string::npos);
}

TEST(RondelRun, SystemStatusOffNeverTouchesTheBoard) {
    TempDir dir;
    FakeBoard board;
    int checks = 0;
    // The run quits on the third key check.
    FakeKeys keys([&checks] { return ++checks == 3; });
    const RunResult r =
        RunWithSettings(std::string(kTwoChannels) +
                            "SystemStatus = OFF\nOutputBlocks = 1\nOutputFileMode = SEQUENTIAL\n",
                        board, keys);
    EXPECT_EQ(r.status, 0);
    // No board call at all, not even SetBaseIo or Close.
    EXPECT_TRUE(board.calls.empty());
    EXPECT_NE(r.console.find("ZELKAN_Init skipped, SystemStatus = OFF\n"), std::string::npos);
    EXPECT_EQ(OutFiles(),
              (std::vector<std::string>{"00000000.OUT", "00000001.OUT", "00000002.OUT"}));
    // Each file is one block of zeros: 2 channels x 4 points x 2 bytes = 16 bytes.
    EXPECT_EQ(ReadText("00000002.OUT"), std::string(16, '\0'));
}

TEST(RondelRun, DigitalSignalTriggerIsLoggedAndDiscards) {
    TempDir dir;
    FakeBoard board;
    // The digital trigger is reported as unsupported, and buffers are discarded.
    const RunResult r = RunBuffers("TriggerType = DIGITALSIGNAL\n", 2, board);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.console.find("ERROR[rondel]: Digital I/O trigger type not supported\n"
                             "Buffer[00000000] discarded\n"),
              std::string::npos);
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_FALSE(fs::exists("RONDEL.TMP"));
}

TEST(RondelRun, FileWithAFailedBlockIsNotPassedOffAsComplete) {
    TempDir dir;
    // A directory named RONDEL.TMP makes opening the file in progress fail.
    fs::create_directory("RONDEL.TMP");  // the first block cannot be written
    FakeBoard board;
    const RunResult r = RunBuffers("ExitOnError = OFF\n", 2, board);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.console.find("ERROR[rondel]: unable to open RONDEL.TMP\n"
                             "Buffer[00000000] block 00 -> RONDEL.TMP\n"),
              std::string::npos)
        << r.console;
    // The second block completes the file, but because a block failed it is not renamed to
    // RONDEL.OUT.
    EXPECT_NE(
        r.console.find("ERROR[rondel]: RONDEL.TMP incomplete after a failed write, not renamed\n"),
        std::string::npos);
    EXPECT_FALSE(fs::exists("RONDEL.OUT"));
}

TEST(RondelRun, WriteFailureIsFatalWithExitOnError) {
    TempDir dir;
    fs::create_directory("RONDEL.TMP");
    FakeBoard board;
    const RunResult r = RunBuffers("", 2, board);
    EXPECT_EQ(r.status, 1);
    // With ExitOnError ON the first failed write ends the run after one buffer.
    EXPECT_EQ(board.taken, 1);
    EXPECT_EQ(board.calls.back(), "Close");
}

// The channel breaks while the fifth buffer is read: that buffer is never
// saved, the completed file stays whole, RONDEL.TMP keeps its blocks under
// its own name, and the run ends with one message and status 1 whatever
// ExitOnError says.
TEST(RondelRun, ABrokenChannelEndsTheRunKeepingWhatWasSaved) {
    for (const char* exit_on_error : {"ON", "OFF"}) {
        TempDir dir;
        FakeBoard board;
        // The fifth read breaks the channel, after buffers 0-3 were taken.
        board.channel_breaks_at = 5;
        const RunResult r = RunBuffers(std::string("OutputFileMode = SEQUENTIAL\nBlocks = 3\n"
                                                   "ExitOnError = ") +
                                           exit_on_error + "\n",
                                       8, board);
        EXPECT_EQ(r.status, 1) << r.console;
        const std::string message =
            "the channel to the board service was lost: run stopped after 4 buffers (completed "
            "data files: 1; RONDEL.TMP keeps 1 of 3 blocks and is not a data file)";
        EXPECT_NE(r.console.find("ERROR[rondel]: " + message + "\n"), std::string::npos)
            << r.console;
        EXPECT_EQ(ReadText("RONDEL.ERR"), LogLine(message));
        EXPECT_EQ(OutFiles(), std::vector<std::string>{"00000000.OUT"});
        // Three blocks per file: buffers 0-2 complete 00000000.OUT, and buffer 3 is the one block
        // in RONDEL.TMP.
        EXPECT_EQ(ReadText("00000000.OUT"),
                  Bytes(Numbered(0)) + Bytes(Numbered(1)) + Bytes(Numbered(2)));
        EXPECT_EQ(ReadText("RONDEL.TMP"), Bytes(Numbered(3)));
        EXPECT_EQ(board.calls.back(), "Close");
    }
}

}  // namespace
}  // namespace talvor::rondel
