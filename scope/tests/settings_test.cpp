// Settings of the ZELKAN scope: defaults, the keyword reader and its
// messages, validation, the rate arithmetic and the written file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "scope/app/command_line.h"
#include "scope/app/zelkan_scope_app.h"
#include "scope/tests/recording_ui.h"

namespace talvor::scope {
namespace {

using testing::ReadText;
using testing::RecordingUi;
using testing::TempDir;
using testing::WriteText;

class ScopeSettings : public ::testing::Test {
  protected:
    // The lock directory is moved into the test's own directory, so tests cannot block one
    // another.
    void SetUp() override { ::setenv("TALVOR_SCOPE_LOCK_DIR", dir_.path().c_str(), 1); }

    // Starts the application on a settings file with `text`.
    bool StartWith(const std::string& text) {
        WriteText(dir_ / "run.ini", text);
        // Errors inside the file appear as questions, not as a false return from Start.
        return app_.Start({dir_ / "run.ini"});
    }

    TempDir dir_;
    RecordingUi ui_;
    ZelkanScopeApp app_{ui_};
};

TEST_F(ScopeSettings, StartedWithoutArgumentUsesTheDefaults) {
    ASSERT_TRUE(app_.Start({}));
    const GeneralSettings& s = app_.settings();
    EXPECT_EQ(s.title, "Default");
    // The defaults list all 64 channels in order, each with trigger on.
    ASSERT_EQ(s.nchannels(), 64);
    for (int n = 0; n < 64; ++n) {
        EXPECT_EQ(s.channels.list[n], n);
        EXPECT_TRUE(s.channels.trigger[n]);
    }
    EXPECT_EQ(s.channels.title[0], "CH00");
    EXPECT_EQ(s.channels.title[63], "CH63");
    EXPECT_EQ(s.output_file_mode, kOutputNone);
    EXPECT_EQ(s.blocks, 4);
    EXPECT_EQ(s.ch_buf_pts, 128);
    EXPECT_EQ(s.display_ntraces, 16);
    EXPECT_EQ(s.trigger_threshold, 16384);
    EXPECT_EQ(s.display_color, kBlue);
    // Displayed bits are data bits minus the shift, here 8, which also appears in the window
    // title.
    EXPECT_EQ(app_.data_bits() - s.display_shift, 8);
    EXPECT_EQ(app_.board().jp60_setting, 70);
    // Count 21 gives 10,000,000 / (64 × 72 × 22) = 98.64 Hz.
    EXPECT_EQ(app_.board().ncount, 21);
    // 138888.89 is 10,000,000 / 72, and split across 64 channels it gives the 2170.14 maximum.
    EXPECT_NEAR(app_.max_aggregate_rate(), 138888.89, 0.01);
    EXPECT_NEAR(s.sampling_rate, 98.64, 0.005);
    EXPECT_NEAR(app_.min_sampling_rate(), 1.39, 0.005);
    EXPECT_NEAR(app_.max_sampling_rate(), 2170.14, 0.005);
    EXPECT_FALSE(app_.SettingsChanged());
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(app_.WindowTitle(), "Scope (Default) - Showing 8 bits");
}

TEST_F(ScopeSettings, CommandLineAsksForUsageOrNamesTheFile) {
    for (const char* ask : {"/?", "?", "--help"}) {
        EXPECT_EQ(ParseCommandLine({ask}).kind, CommandLine::kUsage) << ask;
    }
    // Two arguments also ask for usage, and a single name has its surrounding spaces trimmed.
    EXPECT_EQ(ParseCommandLine({"a", "b"}).kind, CommandLine::kUsage);
    EXPECT_EQ(ParseCommandLine({}).kind, CommandLine::kDefaults);
    const CommandLine named = ParseCommandLine({"  my.ini "});
    EXPECT_EQ(named.kind, CommandLine::kSettingsFile);
    EXPECT_EQ(named.settings_file, "my.ini");

    // Asking for usage makes Start return false after exactly one message.
    EXPECT_FALSE(app_.Start({"/?"}));
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].rfind("Scope can be started with zero or one arguments.\n", 0), 0u);
}

TEST_F(ScopeSettings, MissingFileStartsWithDefaults) {
    // A missing file is not fatal: the program reports it and continues with the defaults.
    ASSERT_TRUE(app_.Start({dir_ / "absent.ini"}));
    EXPECT_NE(ui_.All().find("Could not open file"), std::string::npos);
    EXPECT_NE(ui_.All().find("Program will start with defaults.\n"), std::string::npos);
    EXPECT_EQ(app_.settings().nchannels(), 64);
}

// Each statement alone in a file, the message it must give.
TEST_F(ScopeSettings, RejectedValuesReportTheirMessages) {
    struct Case {
        const char* statement;
        const char* message;
    };
    // 0x45 is 69, which fails the > 69 rule. A second Trigger on one Channel line is reported as a
    // trigger with no Channel keyword before it.
    const Case cases[] = {
        {"Title = 12", "illegal Title string"},
        {"ForbidMultiple = maybe", "ForbidMultiple must = {ON,OFF}"},
        {"KeypressToRun = 1", "KeypressToRun must = {ON,OFF}"},
        {"OutputDirectory = \"/no/such/dir\"", "OutputDirectory /no/such/dir must already exist"},
        {"OutputFileMode = ALL", "OutputFileMode must = {NONE,SINGLE,SEQUENTIAL,TIME}"},
        {"OutputSeqStart = 12", "illegal starting sequence number hex value"},
        {"Blocks = -1", "illegal Blocks integer value"},
        {"TriggerType = DIGITALSIGNAL", "TriggerType must = {NONE,THRESHOLD}"},
        {"TriggerFilesToSave = 0", "TriggerFilesToSave must be > 0"},
        {"TriggerThreshold = 40000", "TriggerThreshold must be 0 to 32768"},
        {"TriggerDigitalLine = 0", "TriggerDigitalLine must be 0 to -1"},
        {"DisplayColor = RED", "DisplayColor must = {MONOCHROME,GREEN,BLUE,BROWN}"},
        {"DisplayNbits = 17", "DisplayNbits must be 0 to 16"},
        {"DisplayFirstTrace = 65", "DisplayFirstTrace must be 0 to 64 - Ndisplay channels"},
        {"DisplayNtraces = 65", "DisplayNtraces must be 0 to 64 channels"},
        {"Channel 64 = \"X\"", "Channel number must be 0 to 63"},
        {"Channel 1 \"X\"", "missing = sign on CHANNEL"},
        {"Channel 1 = X", "illegal CHANNEL title"},
        {"Channel 1 = \"A\"\nChannel 1 = \"B\"", "channel 1 is defined twice"},
        {"Trigger = ON", "missing Channel keyword before trigger"},
        {"Channel 1 = \"A\" Trigger = ON Trigger = OFF", "missing Channel keyword before trigger"},
        {"TalvorBaseio = 0xFFFFFFFF", "TalvorBaseio must be > 0x0"},
        {"JP60Setting = 0x45", "JP60Setting must be > 69"},
        {"FilterCoeff = 1.5", "FilterCoeff must be in the range [0,1]"},
        {"FilterScale = x", "FilterScale must = float"},
        {"ChBufPts = 0", "ChBufPts must be > 0"},
        {"SamplingRate = 200000", "SamplingRate must be     1.39 to 138888.89 Hz"},
        {"Gain = 2", "Gain must = 1"},
        {"Bogus = 1", "unknown ini syntax"},
        {"Title \"x\"", "expected = sign after Title keyword"},
    };
    for (const Case& c : cases) {
        RecordingUi ui;
        // A fresh application and interface for each case keep one case's question from showing up
        // in the next.
        ZelkanScopeApp app(ui);
        WriteText(dir_ / "case.ini", std::string(c.statement) + "\n");
        // Limits are set before reading so that range checks, such as SamplingRate's 1.39 to
        // 138888.89 Hz, have their bounds.
        app.SetLimits();
        app.SetDefaults();
        // A rejected statement makes the reader ask instead of fail, so the read still returns
        // true.
        ASSERT_TRUE(app.ReadSettingsFile(dir_ / "case.ini")) << c.statement;
        ASSERT_FALSE(ui.questions.empty()) << c.statement;
        const std::string expected = "ERROR[" + (dir_ / "case.ini") + "] : line ";
        // rfind with position 0 checks that the question begins with the file and line prefix.
        EXPECT_EQ(ui.questions[0].rfind(expected, 0), 0u) << c.statement;
        EXPECT_NE(ui.questions[0].find(std::string(" : ") + c.message + "\n\n"), std::string::npos)
            << c.statement << " gave " << ui.questions[0];
        EXPECT_NE(ui.questions[0].find("Press ok to continue processing ini, cancel to restore "
                                       "saved values.\n"),
                  std::string::npos);
    }
}

TEST_F(ScopeSettings, ValuesAndEdgeCasesOfTheFile) {
    // Channel 5 is written before channel 3 to show that file order does not decide list order.
    ASSERT_TRUE(
        StartWith("Channel 5 = \"FIVE\" Trigger = ON\nChannel 3 = \"THREE\" Trigger = OFF\n"
                  "SamplingRate = 1000\nJP60Setting = 0x46\nFilterCoeff = 0.9\nFilterScale = 0.5\n"
                  "KeypressToRun = OFF\nDisplayNbits = 12\nOutputFileMode = SEQUENTIAL\n"
                  "OutputSeqStart = 0x10\nOutputBlocks = 3\nTriggerType = THRESHOLD\n"
                  "ExitOnError = ON\nDecimation = 4\nInfoDisplay = OFF\n"));
    EXPECT_TRUE(ui_.questions.empty()) << ui_.All();
    const GeneralSettings& s = app_.settings();
    // With no Title statement, the title is taken from the file name.
    EXPECT_EQ(s.title, "run.ini");
    ASSERT_EQ(s.nchannels(), 2);
    // The channel list comes out ascending: 3, then 5.
    EXPECT_EQ(s.channels.list[0], 3);
    EXPECT_EQ(s.channels.list[1], 5);
    EXPECT_EQ(s.channels.title[5], "FIVE");
    EXPECT_TRUE(s.channels.trigger[5]);
    EXPECT_FALSE(s.channels.trigger[3]);
    // The number of displayed traces follows the number of channels.
    EXPECT_EQ(s.display_ntraces, 2);
    EXPECT_EQ(s.auto_run, 1);
    EXPECT_EQ(app_.data_bits() - s.display_shift, 12);
    EXPECT_EQ(s.output_seq_start, 0x10u);
    // OutputBlocks = 3 set blocks, so it is read as Blocks.
    EXPECT_EQ(s.blocks, 3);
    EXPECT_EQ(s.display_info, 0);
    // 0x46 is 70.
    EXPECT_EQ(app_.board().jp60_setting, 70);
    // With Normalize ON the scale follows the coefficient, whatever the file said.
    EXPECT_NEAR(app_.board().filter_scale, 0.1, 1e-6);
    // 1000 per second on 2 channels: the nearest count and its true rate.
    EXPECT_NEAR(s.sampling_rate, 10'000'000.0 / (2 * 72 * (app_.board().ncount + 1)), 0.01);
}

TEST_F(ScopeSettings, RateForFourChannelsIsTheTrueRateOfItsCount) {
    ASSERT_TRUE(
        StartWith("Channel 0 = \"A\"\nChannel 1 = \"B\"\nChannel 2 = \"C\"\n"
                  "Channel 3 = \"D\"\nSamplingRate = 1000\n"));
    // Count 34 gives 10,000,000 / (4 × 72 × 35) = 992.06 Hz. Count 33 would give 1021.24, which is
    // farther from 1000.
    EXPECT_EQ(app_.board().ncount, 34);
    EXPECT_NEAR(app_.settings().sampling_rate, 992.06, 0.005);
}

TEST_F(ScopeSettings, FileWithoutChannelsLeavesChannelZero) {
    ASSERT_TRUE(StartWith("Title = \"none\"\n"));
    // A file with no Channel lines leaves only channel 0, shown as a single trace.
    ASSERT_EQ(app_.settings().nchannels(), 1);
    EXPECT_EQ(app_.settings().channels.list[0], 0);
    EXPECT_EQ(app_.settings().display_ntraces, 1);
    EXPECT_EQ(app_.settings().display_first_trace, 0);
}

TEST_F(ScopeSettings, CancelRestoresTheSettingsBeforeTheRead) {
    ASSERT_TRUE(app_.Start({}));
    // A cancel_after of 0 answers the very first question with Cancel.
    ui_.cancel_after = 0;
    WriteText(dir_ / "bad.ini", "Channel 2 = \"TWO\"\nChannelBufferPoints = 5\nChBufPts = 7\n");
    // The read still returns true. It stops at the Cancel, with one question even though ChBufPts
    // = 7 follows, and the settings return to those held before the read, channels included.
    EXPECT_TRUE(app_.ReadSettingsFile(dir_ / "bad.ini"));
    EXPECT_EQ(ui_.questions.size(), 1u);
    EXPECT_EQ(app_.settings().nchannels(), 64);
    EXPECT_EQ(app_.settings().ch_buf_pts, 128);
    EXPECT_EQ(app_.settings().title, "Default");
}

TEST_F(ScopeSettings, OkGoesOnAndKeepsTheOldValue) {
    // ChBufPts = 0 is rejected and OK is answered, so ch_buf_pts keeps 128 while the later Blocks
    // = 9 still applies.
    ASSERT_TRUE(StartWith("ChBufPts = 0\nBlocks = 9\n"));
    EXPECT_EQ(ui_.questions.size(), 1u);
    EXPECT_EQ(app_.settings().ch_buf_pts, 128);
    EXPECT_EQ(app_.settings().blocks, 9);
}

TEST_F(ScopeSettings, WrittenFileReadsBackToTheSameSettings) {
    ASSERT_TRUE(StartWith(
        "Title = \"round trip\"\nChannel 7 = \"SEVEN\" Trigger = ON\nChannel 40 = \"FORTY\"\n"
        "Channel 2 = \"TWO\"\nSamplingRate = 500\nChBufPts = 250\nOutputFileMode = TIME\n"
        "OutputSeqStart = 0xAB\nBlocks = 6\nTriggerType = THRESHOLD\nTriggerFilesToSave = 3\n"
        "TriggerThreshold = 1234\nDisplayColor = BROWN\nDisplayNbits = 11\nDisplayAutoDC = ON\n"
        "DisplayClipping = ON\nDisplayInfo = OFF\nDisplayData = OFF\nForbidMultiple = OFF\n"
        "Interactive = OFF\nSystemStatus = OFF\nTalvorBaseio = 0x300\nJP60Setting = 0x80\n"
        "Overflow = OFF\nNormalize = OFF\nFilterCoeff = 0.7\nFilterScale = 0.25\n"));
    ASSERT_TRUE(ui_.questions.empty()) << ui_.All();
    // Copies are taken before writing so the reread can be compared against them.
    const GeneralSettings first = app_.settings();
    const ZelkanSettings first_board = app_.board();

    app_.set_settings_file_name(dir_ / "written.ini");
    ASSERT_TRUE(app_.WriteSettingsFile());
    // Writing the file counts as saving, so nothing is reported as changed afterwards.
    EXPECT_FALSE(app_.SettingsChanged());
    const std::string text = ReadText(dir_ / "written.ini");
    EXPECT_EQ(text.rfind("; FILE: " + (dir_ / "written.ini") + "\n\n", 0), 0u);
    EXPECT_NE(text.find("          Channel  7 = \"SEVEN\"   Trigger = ON\n"), std::string::npos);
    // 0x80 has only bit 7 set, so the eighth character of the picture is I.
    EXPECT_NE(text.find("         JP60Setting = 0x080     ; 1 :::::::I:::: JP60\n"),
              std::string::npos);
    // Blocks is written under the OutputBlocks keyword.
    EXPECT_NE(text.find("        OutputBlocks = 6\n"), std::string::npos);

    RecordingUi ui;
    ZelkanScopeApp again(ui);
    ASSERT_TRUE(again.Start({dir_ / "written.ini"}));
    EXPECT_TRUE(ui.messages.empty() && ui.questions.empty()) << ui.All();
    GeneralSettings second = again.settings();
    // The title comes from the file; everything else must match.
    EXPECT_EQ(second.title, "round trip");
    // Settings and board values are compared whole with operator==.
    EXPECT_EQ(second, first);
    EXPECT_EQ(again.board(), first_board);
}

TEST_F(ScopeSettings, ChangesAreNoticedAgainstTheSavedCopy) {
    ASSERT_TRUE(app_.Start({}));
    // A changed board field counts as a change, and RestoreSettings returns to the saved copy.
    app_.board().filter_coeff = 0.5f;
    EXPECT_TRUE(app_.SettingsChanged());
    app_.RestoreSettings();
    EXPECT_FALSE(app_.SettingsChanged());
    app_.settings().channels.title[4] = "NEW";
    EXPECT_TRUE(app_.SettingsChanged());
}

TEST_F(ScopeSettings, DefaultJumperPictureAndLine) {
    // 70 is 0x046, which has bits 1, 2 and 6 set. Character i shows bit i, lowest first, so
    // positions 1, 2 and 6 are I.
    EXPECT_EQ(Jp60Picture(70), "; 1 :II:::I::::: JP60");
    EXPECT_EQ(Jp60Picture(0xFFF), "; 1 IIIIIIIIIIII JP60");
    ASSERT_TRUE(app_.Start({}));
    std::string text;
    app_.WriteSettings(text);
    EXPECT_NE(text.find("         JP60Setting = 0x046     ; 1 :II:::I::::: JP60\n"),
              std::string::npos);
    EXPECT_NE(text.find("        SamplingRate = 98.6"), std::string::npos);
    EXPECT_NE(text.find("                Gain = 1\n"), std::string::npos);
    // The default file has no TriggerDigitalLine statement.
    EXPECT_EQ(text.find("TriggerDigitalLine"), std::string::npos);
}

TEST_F(ScopeSettings, ValidationRepairsValuesOutOfRange) {
    ASSERT_TRUE(app_.Start({}));
    GeneralSettings& s = app_.settings();
    // Each field below is set out of range, and ValidateSettings has to bring it back to a usable
    // value.
    s.blocks = 0;
    s.display_color = 9;
    s.display_shift = 16;
    s.display_first_trace = 60;
    s.display_first_sample = 100000;
    s.trigger_type = kTriggerDigitalSignal;
    s.output_directory = "/no/such/dir";
    s.sampling_rate = 1e6f;
    app_.board().jp60_setting = 5000;
    app_.board().filter_coeff = 2.0f;
    app_.ValidateSettings();
    EXPECT_EQ(s.blocks, 4);
    EXPECT_EQ(s.display_color, kBlue);
    EXPECT_EQ(s.display_shift, 8);
    // With 16 traces shown, the first trace can be at most 64 − 16 = 48.
    EXPECT_EQ(s.display_first_trace, 48);
    EXPECT_EQ(s.display_first_sample, 0);
    EXPECT_EQ(s.trigger_type, kTriggerNone);
    EXPECT_NE(s.output_directory, "/no/such/dir");
    EXPECT_EQ(app_.board().jp60_setting, 70);
    EXPECT_NEAR(app_.board().filter_coeff, 0.8, 1e-6);
    // The count decides the rate; a rate set on its own does not survive.
    EXPECT_EQ(app_.board().ncount, 21);
    EXPECT_NEAR(s.sampling_rate, 98.64, 0.005);
}

}  // namespace
}  // namespace talvor::scope
