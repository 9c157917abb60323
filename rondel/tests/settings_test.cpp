// rondel's settings: keywords, ordering rules, bounds, derived items and the
// report, the command line and bad settings files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rondel/program.h"
#include "rondel/tests/fake_board.h"
#include "rondel/tests/temp_dir.h"

namespace talvor::rondel {
namespace {

using testing::FakeBoard;
using testing::FakeKeys;
using testing::ReadText;
using testing::RunWithSettings;
using testing::TempDir;
using testing::WriteText;

// Runs to the start prompt and quits there, so the settings, report and
// header are done and nothing is recorded.
struct Started {
    // Status and console of the run, and the text of RONDEL.RPT read after it.
    int status;
    std::string console;
    std::string report;
    // The fake board records the base I/O, channel list and calls the settings produced.
    FakeBoard board;
};
// The run works in the current directory, so callers create a TempDir first; the report text is
// read from there after the run.
Started ReadOnly(const std::string& text) {
    Started s;
    FakeKeys keys([] { return true; });
    keys.start_key = 'q';
    const auto r = RunWithSettings(text, s.board, keys);
    s.status = r.status;
    s.console = r.console;
    s.report = ReadText("RONDEL.RPT");
    return s;
}

TEST(RondelSettings, EmptyFileReportsDefaultsAndDerivedItems) {
    TempDir dir;
    const Started s = ReadOnly("");
    EXPECT_EQ(s.status, 0);
    // Derived items worked through: 4 channels x 1500 points x 2 bytes = 12000-byte buffers; 2
    // blocks make 24000-byte files; 1500 points at 100.064041 Hz take 14.9904 s; 2 files x 2
    // blocks x 14.9904 s = 59.96 s, reported as 59; Oversampling is NCount + 1 = 347; FilterDecay
    // is 0.95 to the 347th power.
    EXPECT_EQ(s.report,
              "; ZELKAN INI DATA from [test.ini]:\n"
              "\n"
              "          Channel 00 = \"CH00\"   Trigger = OFF\n"
              "          Channel 01 = \"CH01\"   Trigger = OFF\n"
              "          Channel 02 = \"CH02\"   Trigger = OFF\n"
              "          Channel 03 = \"CH03\"   Trigger = OFF\n"
              "\n"
              "            ChBufPts = 1500\n"
              "        SamplingRate = 100.000000\n"
              "         FilterCoeff = 0.95\n"
              "\n"
              "        SystemStatus = ON\n"
              "        TalvorBaseio = 0x280\n"
              "       KeypressToRun = ON\n"
              "         ExitOnError = ON\n"
              "         DisplayData = ON\n"
              "         DisplayInfo = ON\n"
              "      OutputFileMode = SINGLE\n"
              "      OutputSeqStart = 0x0\n"
              "        OutputBlocks = 2\n"
              "         TriggerType = NONE\n"
              "  TriggerFilesToSave = 2\n"
              "    TriggerThreshold = 0\n"
              "\n\n\n"
              "; Additional items implied by these parameters:\n"
              ";\n"
              ";              Channels = 4\n"
              ";            AcqBufSize = 12000 bytes\n"
              ";        OutputFileSize = 24000 bytes\n"
              ";     TriggerTimeToSave = 59 seconds\n"
              ";\n"
              ";                NCount = 346\n"
              ";          Oversampling = 347 times\n"
              ";      TrueSamplingRate = 100.064041 Hz\n"
              ";            BufferTime = 14.990400 sec\n"
              ";\n"
              ";           FilterScale = 1.0 - FilterCoeff         = 0.05\n"
              ";           FilterDecay = FilterCoeff^Oversampling  = 1.86248e-08\n"
              ";\n");
    // The board was given the defaults.
    EXPECT_EQ(s.board.base_io, 0x280);
    // The board gets the default channels 0-3 in order.
    EXPECT_EQ(s.board.channel_list, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(s.board.calls.front(), "SetBaseIo");
    // Init receives the channel count, ChBufPts and the NCount shown in the report: 4, 1500 and
    // 346.
    EXPECT_EQ(s.board.calls[1], "Init 4 1500 346");
}

struct Case {
    // Settings file text, run as it stands.
    const char* text;
    const char* error;       // the settings error line, or "" when accepted
    const char* report_has;  // a report line expected when accepted
};

TEST(RondelSettings, KeywordsOrderingAndBounds) {
    // Each case gives settings text with either its one expected error line or a report line that
    // must appear. The rules shown: a Trigger needs a Channel before it and only one per Channel,
    // statements may share a line, channel numbers run 0 to 63 and each may be defined once,
    // FilterScale must equal 1 - FilterCoeff, hex items need 0x, and checks made after reading
    // name the line of the last statement, not the line count.
    const std::vector<Case> cases = {
        // Channel and Trigger ordering.
        {"Channel 5 = \"A\"\nTrigger = ON\n", "", "          Channel 05 = \"A\"   Trigger = ON"},
        {"Trigger = ON\n", "line 1 : missing Channel keyword before trigger", ""},
        {"Channel 5 = \"A\"\nTrigger = ON\nTrigger = OFF\n",
         "line 3 : missing Channel keyword before trigger", ""},
        {"Channel 5 = \"A\" Channel 7 = \"B\" Trigger = on", "",
         "          Channel 07 = \"B\"   Trigger = ON"},
        {"Channel 9 = \"Left arm\"", "", "          Channel 09 = \"Left arm\"   Trigger = OFF"},
        {"Channel 64 = \"x\"", "line 1 : channel number out of range", ""},
        {"Channel 1 = \"a\"\nChannel 1 = \"b\"", "line 2 : channel cannot be defined twice", ""},
        {"Channel -1 = \"x\"", "line 1 : illegal CHANNEL number", ""},
        {"Channel 1 \"x\"", "line 1 : missing = sign on CHANNEL", ""},
        {"Channel 1 = x", "line 1 : illegal CHANNEL title", ""},
        // Filter terms.
        {"FilterScale = 0.1", "line 1 : FilterScale must equal 1.0 - FilterCoeff", ""},
        {"FilterCoeff = 0.9\nFilterScale = 0.1", "", "         FilterCoeff = 0.9"},
        {"FilterCoeff = 1.5", "line 1 : FilterCoeff must be in the range [0,1]", ""},
        {"FilterScale = 2", "line 1 : FilterScale must be in the range [0,1]", ""},
        {"FilterCoeff = high", "line 1 : FilterCoeff must = float", ""},
        // Trigger settings.
        {"TriggerThreshold = 32768", "", "    TriggerThreshold = 32768"},
        {"TriggerThreshold = 32769",
         "line 1 : TriggerThreshold must be > 0 and less than max amplitude 32768 (0x8000)", ""},
        {"TriggerThreshold = 0",
         "line 1 : TriggerThreshold must be > 0 and less than max amplitude 32768 (0x8000)", ""},
        {"TriggerThreshold = -5", "line 1 : illegal TriggerThreshold integer value", ""},
        {"TriggerType = threshold", "", "         TriggerType = THRESHOLD"},
        {"TriggerType = EDGE", "line 1 : TriggerType must = {NONE,THRESHOLD,DIGITALSIGNAL}", ""},
        {"TriggerFilesToSave = 0", "line 1 : TriggerFilesToSave must be > 0", ""},
        {"TriggerFilesToSave = 3", "", "  TriggerFilesToSave = 3"},
        {"TriggerDigitalLine = 2", "line 1 : TriggerDigitalLine not supported for ZELKAN", ""},
        // Gain and Normalize are fixed.
        {"Gain = 1\nNormalize = ON", "", "            ChBufPts = 1500"},
        {"Gain = 2", "line 1 : Gain must = 1", ""},
        {"Gain = x", "line 1 : illegal Gain integer value", ""},
        {"Normalize = OFF", "line 1 : Normalize must = {ON}", ""},
        // Port.
        {"TalvorBaseio = 0x300", "", "        TalvorBaseio = 0x300"},
        {"TalvorBaseio = 0x0", "", "        TalvorBaseio = 0x0"},
        {"TalvorBaseio = 0x80000000", "line 1 : TalvorBaseio must be > 0x0", ""},
        {"TalvorBaseio = 300", "line 1 : illegal TalvorBaseio hex value", ""},
        // Buffers and files.
        {"ChBufPts = 0", "line 1 : ChBufPts must be > 0", ""},
        {"ChBufPts = 2147483648", "line 1 : ChBufPts must be > 0", ""},
        {"ChBufPts = 2000000", "line 1 : ChBufPts too large: two buffers must fit in DSP memory",
         ""},
        {"OutputBlocks = 5", "", "        OutputBlocks = 5"},
        {"Blocks = 0", "line 1 : Blocks must be > 0", ""},
        {"Blocks = 2000000", "line 1 : OutputBlocks x ChBufPts too large", ""},
        // Checks made after reading point at the statement, not past the end.
        {"ChBufPts = 2000000\n; two\n; three\n",
         "line 1 : ChBufPts too large: two buffers must fit in DSP memory", ""},
        {"ChBufPts = 3000000\nChannel 0 = \"a\"\n\nChannel 1 = \"b\"\n; more\n",
         "line 4 : ChBufPts too large: two buffers must fit in DSP memory", ""},
        {"Channel 0 = \"a\"\nBlocks = 3000\nChBufPts = 1000000\n\n",
         "line 3 : OutputBlocks x ChBufPts too large", ""},
        {"SamplingRate = 0.000001\n\n\n", "line 1 : SamplingRate too low for the board", ""},
        {"OutputFileMode = sequential\nOutputSeqStart = 0x10", "", "      OutputSeqStart = 0x10"},
        {"OutputFileMode = DAILY", "line 1 : OutputFileMode must = {NONE,SINGLE,SEQUENTIAL,TIME}",
         ""},
        {"OutputSeqStart = 16", "line 1 : illegal OutputSeqStart hex value", ""},
        // Switches and their second names.
        {"DataDisplay = OFF\nInfoDisplay = off", "", "         DisplayInfo = OFF"},
        {"DisplayData = maybe", "line 1 : DataDisplay must = {ON,OFF}", ""},
        {"DisplayInfo = 1", "line 1 : InfoDisplay must = {ON,OFF}", ""},
        {"SystemStatus = yes", "line 1 : SystemStatus must = {ON,OFF}", ""},
        {"KeypressToRun = yes", "line 1 : KeypressToRun must = {ON,OFF}", ""},
        {"ExitOnError = yes", "line 1 : ExitOnError must = {ON,OFF}", ""},
        {"SamplingRate = 250.5 ; per channel", "", "        SamplingRate = 250.500000"},
        {"SamplingRate = 0.000001", "line 1 : SamplingRate too low for the board", ""},
        {"SamplingRate = 0", "", "        SamplingRate = 0.000000"},
        {"SamplingRate = fast", "line 1 : SamplingRate must = float", ""},
        // Statements.
        {"\n\nSamplingRate 5", "line 3 : expected = sign after SamplingRate keyword", ""},
        {"Bogus = 1", "line 1 : unknown rondel.ini syntax: \"Bogus\" is not a rondel keyword", ""},
        {"\n= 1", "line 2 : unknown rondel.ini syntax: \"=\" does not start a statement", ""},
        {"Title = \"unclosed\n", "line 1 : missing quote on string", ""},
    };
    // Each case runs in its own empty directory, so a report left by one case cannot satisfy the
    // next.
    for (const Case& c : cases) {
        TempDir dir;
        const Started s = ReadOnly(c.text);
        // An error stops the run before anything is written: exactly one console line, prefixed
        // with the settings file name, no report and no board call.
        if (*c.error) {
            EXPECT_EQ(s.status, 1) << c.text;
            EXPECT_EQ(s.console, std::string("ERROR[test.ini] : ") + c.error + "\n") << c.text;
            EXPECT_FALSE(std::filesystem::exists("RONDEL.RPT")) << c.text;
            EXPECT_TRUE(s.board.calls.empty()) << c.text;
        } else {
            EXPECT_EQ(s.status, 0) << c.text << "\n" << s.console;
            // An accepted case must show the expected line whole, newline included, in the report.
            EXPECT_NE(s.report.find(std::string(c.report_has) + "\n"), std::string::npos)
                << c.text << "\n"
                << s.report;
        }
    }
}

// Values that run but are probably not meant: a warning naming the line,
// and the run goes ahead as the settings say.
TEST(RondelSettings, WarningsForValuesThatAreNotWhatTheyLookLike) {
    struct Warned {
        const char* text;
        const char* warning;  // "" when none is expected
    };
    // Some warnings are matched only by their opening words, where the rest carries computed
    // values. The highest rate for 4 channels, 34722.222656 Hz, matches 1e7 / (4 x 72) in single
    // precision. "." as OutputDirectory draws no warning.
    const Warned cases[] = {
        {"\nSamplingRate = 0",
         "line 2 : SamplingRate = 0 is no rate: the highest rate for 4 channels, 34722.222656 Hz, "
         "is used"},
        {"SamplingRate = 50000",
         "line 1 : SamplingRate = 50000 is above the highest rate for 4 channels: 34722.222656 Hz "
         "is used"},
        {"SamplingRate = 0.001", "line 1 : SamplingRate = 0.001: one buffer of 1500 points takes "},
        {"Title = \"x\"\nOutputDirectory = \"/tmp/data dir\"",
         "line 2 : OutputDirectory \"/tmp/data dir\" is a scope setting: rondel writes its files "
         "to the current directory, "},
        {"OutputDirectory = \".\"", ""},
        {"SamplingRate = 1000", ""},
    };
    for (const Warned& c : cases) {
        TempDir dir;
        const Started s = ReadOnly(c.text);
        EXPECT_EQ(s.status, 0) << c.text << "\n" << s.console;
        if (*c.warning) {
            // Position 0 means the warning is the first thing printed, before the start prompt.
            EXPECT_EQ(s.console.find(std::string("WARNING[test.ini] : ") + c.warning), 0u)
                << c.text << "\n"
                << s.console;
        } else {
            EXPECT_EQ(s.console.find("WARNING"), std::string::npos) << c.text << "\n" << s.console;
        }
    }
}

TEST(RondelSettings, FirstChannelReplacesTheDefaultsAndSetsTheBoardList) {
    TempDir dir;
    const Started s = ReadOnly(
        "Channel 7 = \"a\"\nChannel 2 = \"b\"\nTrigger = ON\nChannel 40 = \"c\"\n"
        "SamplingRate = 1000\nTalvorBaseio = 0x300\n");
    ASSERT_EQ(s.status, 0) << s.console;
    // The first Channel statement drops the four defaults, and the board list keeps the statement
    // order 7, 2, 40 rather than sorting it.
    EXPECT_EQ(s.board.channel_list, (std::vector<int32_t>{7, 2, 40}));
    EXPECT_EQ(s.board.base_io, 0x300);
    EXPECT_NE(s.report.find(";              Channels = 3\n"), std::string::npos);
    EXPECT_EQ(s.report.find("CH00"), std::string::npos);
}

TEST(RondelSettings, ScopeSettingsFileReadsWithoutError) {
    TempDir dir;
    // Keywords meant for a scope, such as Title, Interactive and the Display colour and trace
    // items, are accepted without error, and a ; comment may follow a value.
    const Started s = ReadOnly(
        "; FILE: scope.ini\n\n"
        "               Title = \"scope\"\n"
        "      ForbidMultiple = ON\n"
        "       KeypressToRun = ON\n"
        "        SystemStatus = ON\n"
        "         Interactive = ON\n\n"
        "     OutputDirectory = \"/tmp/data dir\"\n"
        "      OutputFileMode = SEQUENTIAL\n"
        "      OutputSeqStart = 0x0\n"
        "        OutputBlocks = 4\n\n"
        "         TriggerType = NONE\n"
        "  TriggerFilesToSave = 2\n"
        "    TriggerThreshold = 16384\n\n"
        "         DisplayInfo = ON\n"
        "         DisplayData = OFF\n"
        "        DisplayColor = BLUE\n"
        "        DisplayNbits = 16\n"
        "       DisplayAutoDC = ON\n"
        "     DisplayClipping = OFF\n"
        "  DisplayFirstSample = 0\n"
        "   DisplayFirstTrace = 0\n"
        "      DisplayNtraces = 16\n\n"
        "          Channel  0 = \"CH00\"   Trigger = ON\n"
        "          Channel  1 = \"CH01\"   Trigger = OFF\n\n"
        "        SamplingRate = 1000.000000\n"
        "                Gain = 1\n\n"
        "        TalvorBaseio = 0x280\n"
        "         JP60Setting = 0x046     ; 1 :II:::I::::: JP60\n\n"
        "            Overflow = ON\n"
        "           Normalize = ON\n"
        "         FilterCoeff = 0.900\n"
        "         FilterScale = 0.100\n"
        "            ChBufPts = 128\n\n");
    EXPECT_EQ(s.status, 0) << s.console;
    EXPECT_NE(s.report.find("          Channel 00 = \"CH00\"   Trigger = ON\n"), std::string::npos);
    EXPECT_NE(s.report.find("            ChBufPts = 128\n"), std::string::npos);
}

TEST(RondelSettings, CrLfSettingsFileReadsLikeLf) {
    TempDir dir;
    const Started lf = ReadOnly("Channel 3 = \"x\"\nTrigger = ON\nChBufPts = 100\n");
    const Started crlf = ReadOnly("Channel 3 = \"x\"\r\nTrigger = ON\r\nChBufPts = 100\r\n");
    EXPECT_EQ(crlf.status, 0);
    EXPECT_EQ(crlf.report, lf.report);
    // Errors count CR LF lines the same.
    EXPECT_EQ(ReadOnly("\r\n\r\nGain = 3\r\n").console,
              "ERROR[test.ini] : line 3 : Gain must = 1\n");
}

// The usage text printed after every command-line error.
constexpr char kUsageTail[] = "\n  rondel file.ini     ... where a .ini file is required\n";

// Runs the program with arguments only, capturing its console; every case here must fail or finish
// before the board is touched, which the check below enforces.
int RunArgs(const std::vector<std::string>& args, std::string* console) {
    FakeBoard board;
    FakeKeys keys([] { return true; });
    std::ostringstream out;
    // Environment bundles the board, the keys, the console stream and a sleep function, here a
    // no-op.
    Environment env{board, keys, out, [](int64_t) {}};
    const int status = RunRondel(args, env);
    *console = out.str();
    EXPECT_TRUE(board.calls.empty());
    return status;
}

TEST(RondelCommandLine, UsageAndUnreadableSettingsFiles) {
    TempDir dir;
    std::string out;
    // No argument and two arguments are both wrong counts.
    EXPECT_EQ(RunArgs({}, &out), 1);
    EXPECT_EQ(out, std::string("COMMAND LINE ERROR: wrong number of command line arguments\n") +
                       kUsageTail);
    EXPECT_EQ(RunArgs({"a.ini", "b.ini"}, &out), 1);
    EXPECT_EQ(out, std::string("COMMAND LINE ERROR: wrong number of command line arguments\n") +
                       kUsageTail);
    EXPECT_EQ(RunArgs({"missing.ini"}, &out), 1);
    EXPECT_EQ(out, std::string("COMMAND LINE ERROR: unable to open .ini file\n") + kUsageTail);
    // A directory counts as an unopenable settings file, like a missing one.
    std::filesystem::create_directory("dir.ini");
    EXPECT_EQ(RunArgs({"dir.ini"}, &out), 1);
    EXPECT_EQ(out, std::string("COMMAND LINE ERROR: unable to open .ini file\n") + kUsageTail);
    // --help is not an error: status 0 with the usage shown; afterwards only dir.ini is in the
    // directory.
    EXPECT_EQ(RunArgs({"--help"}, &out), 0);
    EXPECT_NE(out.find("rondel file.ini"), std::string::npos);
    // Nothing was written for any of them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

TEST(RondelCommandLine, BinarySettingsFileIsASettingsError) {
    TempDir dir;
    // The bytes contain zeros, so the length is passed explicitly rather than read up to the first
    // NUL.
    std::string binary(
        "\x7f"
        "ELF\x02\x01\x01\0\0\0",
        10);
    // The cast keeps the low byte of i * 7, giving a spread of byte values.
    for (int i = 0; i < 300; ++i) binary.push_back(static_cast<char>(i * 7));
    WriteText("prog.ini", binary);
    std::string out;
    EXPECT_EQ(RunArgs({"prog.ini"}, &out), 1);
    // The first byte cannot start a statement, and the message shows it escaped in hex rather than
    // raw.
    EXPECT_EQ(out,
              "ERROR[prog.ini] : line 1 : unknown rondel.ini syntax: \"\\x7F\" does not start a "
              "statement\n");
    EXPECT_FALSE(std::filesystem::exists("RONDEL.RPT"));
}

TEST(RondelCommandLine, UnwritableDirectoryWritesNothing) {
    TempDir dir;
    // The settings file is given by absolute path, since the run happens from another directory.
    const std::string settings = (dir.path() / "s.ini").string();
    WriteText(settings, "Channel 1 = \"a\"\n");
    // Root may write anywhere a mode allows nothing; /proc refuses new files
    // to everyone.
    std::filesystem::path target = "/proc";
    if (geteuid() != 0) {
        target = dir.path() / "ro";
        std::filesystem::create_directory(target);
        // Read and search only: the directory can be entered, but no file can be created in it.
        std::filesystem::permissions(
            target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    // The working directory is process-wide, so it is restored right after the run.
    std::filesystem::current_path(target);
    std::string out;
    EXPECT_EQ(RunArgs({settings}, &out), 1);
    // Returns to the temporary directory so the checks and the cleanup run from there.
    std::filesystem::current_path(dir.path());
    EXPECT_NE(out.find("ERROR[rondel]: unable to open RONDEL.RPT report file\n"), std::string::npos)
        << out;
    EXPECT_FALSE(std::filesystem::exists(target / "RONDEL.RPT"));
    // Neither the report nor a .new file beside it is left behind.
    EXPECT_FALSE(std::filesystem::exists(target / "RONDEL.RPT.new"));
}

}  // namespace
}  // namespace talvor::rondel

namespace talvor::rondel {
namespace {

TEST(RondelExamples, ExampleSettingsFileReads) {
    TempDir dir;
    FakeBoard board;
    FakeKeys keys([] { return true; });
    keys.start_key = 'q';
    std::ostringstream out;
    Environment env{board, keys, out, [](int64_t) {}};
    // EXAMPLES_DIR is a string macro from the build, joined to the path by literal concatenation.
    EXPECT_EQ(RunRondel({EXAMPLES_DIR "/rondel/record4.ini"}, env), 0) << out.str();
    EXPECT_EQ(board.channel_list, (std::vector<int32_t>{0, 1, 2, 3}));
    const std::string report = ReadText("RONDEL.RPT");
    EXPECT_NE(report.find("      OutputFileMode = SEQUENTIAL\n"), std::string::npos) << report;
    EXPECT_NE(report.find(";            BufferTime = 1.002240 sec\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace talvor::rondel
