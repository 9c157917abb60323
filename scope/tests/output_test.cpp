// The output files and the trigger test, with the board switched off
// (SystemStatus OFF) so that the test fills the board buffer itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "rondel/export/header_reader.h"
#include "scope/app/zelkan_scope_app.h"
#include "scope/tests/recording_ui.h"

namespace talvor::scope {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::RecordingUi;
using testing::TempDir;
using testing::WriteText;

class ScopeOutput : public ::testing::Test {
  protected:
    // Pointing TALVOR_SCOPE_LOCK_DIR at the per-test directory keeps one test's single-instance
    // lock from refusing the next test. The out subdirectory has to exist beforehand, because the
    // reader rejects an OutputDirectory that does not exist.
    void SetUp() override {
        ::setenv("TALVOR_SCOPE_LOCK_DIR", dir_.path().c_str(), 1);
        fs::create_directory(dir_ / "out");
    }
    void StartWith(const std::string& text) {
        // Every test starts from two channels, 3 with trigger off and 5 with trigger on, at 10
        // points each, so the interleaved board buffer holds 20 samples. Statements in text come
        // last and add to this base.
        WriteText(dir_ / "run.ini", "SystemStatus = OFF\nOutputDirectory = \"" + (dir_ / "out") +
                                        "\"\nChannel 3 = \"THREE\" Trigger = OFF\n"
                                        "Channel 5 = \"FIVE\" Trigger = ON\nChBufPts = 10\n" +
                                        text);
        ASSERT_TRUE(app_.Start({dir_ / "run.ini"}));
        // An empty question list means the reader accepted every statement.
        ASSERT_TRUE(ui_.questions.empty()) << ui_.All();
        ASSERT_TRUE(app_.PrepareBuffers());
    }
    // Fills the board buffer: channel 3 (position 0) with `three`, channel 5
    // with `five`, plus one sample of each set to the given spike.
    void Fill(int16_t three, int16_t five, int16_t spike3 = 0, int16_t spike5 = 0) {
        auto& b = app_.board_buffer();
        // Samples are interleaved by channel position. Index j*2 is point j of channel 3 and index
        // j*2+1 is point j of channel 5.
        for (size_t j = 0; j < 10; ++j) {
            b[j * 2] = three;
            b[j * 2 + 1] = five;
        }
        // Indexes 8 and 9 are point 4 of each channel. A spike of 0 leaves the filled value in
        // place.
        if (spike3) b[8] = spike3;
        if (spike5) b[9] = spike5;
    }
    std::vector<std::string> OutFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / "out")) {
            names.push_back(e.path().filename().string());
        }
        // Directory iteration order is unspecified, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
    RecordingUi ui_;
    ZelkanScopeApp app_{ui_};
};

TEST_F(ScopeOutput, SequentialFilesAreNamedFromTheStartAndAdvanceIt) {
    // At 2 blocks per file, five blocks make two complete files, 0x10 and 0x11. The fifth block is
    // left in SCOPE.TMP.
    StartWith("OutputFileMode = SEQUENTIAL\nOutputSeqStart = 0x10\nBlocks = 2\n");
    ASSERT_EQ(app_.WriteHeaderFile(), 1);
    for (int16_t k = 0; k < 5; ++k) {
        Fill(k, static_cast<int16_t>(-k));
        ASSERT_EQ(app_.WriteDataBlock(), 1);
    }
    EXPECT_EQ(OutFiles(),
              (std::vector<std::string>{"00000010.OUT", "00000011.OUT", "SCOPE.HDR", "SCOPE.TMP"}));
    const std::string second = ReadText(dir_ / "out/00000011.OUT");
    // The file holds 2 blocks × 2 channels × 10 points × 2 bytes = 80 bytes.
    ASSERT_EQ(second.size(), 2u * 2 * 10 * 2);
    int16_t first_sample = 0;
    std::memcpy(&first_sample, second.data(), 2);
    // The second file begins with block k = 2, so its first sample is channel 3's value 2.
    EXPECT_EQ(first_sample, 2);
    // Each finished file advances the start: 0x10 + 2 files = 0x12.
    EXPECT_EQ(app_.settings().output_seq_start, 0x12u);

    app_.set_settings_file_name(dir_ / "after.ini");
    ASSERT_TRUE(app_.WriteSettingsFile());
    // The advanced start is what gets saved, padded and written in hex, so a later run continues
    // the sequence.
    EXPECT_NE(ReadText(dir_ / "after.ini").find("      OutputSeqStart = 0x12\n"),
              std::string::npos);
    EXPECT_TRUE(ui_.messages.empty()) << ui_.All();
}

TEST_F(ScopeOutput, HeaderHasTheSharedLayout) {
    StartWith("OutputFileMode = SINGLE\nBlocks = 3\nFilterCoeff = 0.75\n");
    ASSERT_EQ(app_.WriteHeaderFile(), 1);
    const std::string bytes = ReadText(dir_ / "out/SCOPE.HDR");
    ASSERT_EQ(bytes.size(), 1104u);
    std::string error;
    const auto header = rondel::ParseHeader(bytes, &error);
    ASSERT_TRUE(header) << error;
    EXPECT_EQ(header->identification, "KV ZELKAN");
    EXPECT_EQ(header->channels, 2);
    // Samples per file is Blocks × ChBufPts, 3 × 10 = 30.
    EXPECT_EQ(header->samples_per_file, 30);
    EXPECT_EQ(header->bytes_per_sample, 2);
    EXPECT_NEAR(header->sampling_rate, app_.settings().sampling_rate, 1e-3);
    EXPECT_NEAR(header->filter_coeff, 0.75, 1e-6);
    // With the coefficient at 0.75 the scale comes out as 1 − 0.75 = 0.25.
    EXPECT_NEAR(header->filter_scale, 0.25, 1e-6);
    // Numbers and titles follow channel order, 3 then 5.
    EXPECT_EQ(header->numbers, (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(header->titles, (std::vector<std::string>{"THREE", "FIVE"}));
}

TEST_F(ScopeOutput, SingleFileIsNeverReplaced) {
    StartWith("OutputFileMode = SINGLE\nBlocks = 1\n");
    Fill(1, 1);
    ASSERT_EQ(app_.WriteDataBlock(), 1);
    const std::string first = ReadText(dir_ / "out/SCOPE.OUT");
    Fill(2, 2);
    // This second write cannot rename its TMP file onto the existing SCOPE.OUT, so its return
    // value is not checked.
    app_.WriteDataBlock();
    EXPECT_EQ(ReadText(dir_ / "out/SCOPE.OUT"), first);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_NE(ui_.messages[0].find("Could not rename " + (dir_ / "out/SCOPE.TMP") + " to " +
                                   (dir_ / "out/SCOPE.OUT") + "."),
              std::string::npos);
    EXPECT_NE(ui_.messages[0].find("Error occurred on "), std::string::npos);
    // The second file's data are kept under a name of their own.
    EXPECT_EQ(ReadText(dir_ / "out/SCOPE000.TMP").size(), first.size());
}

// Three blocks written within one second still end up in three distinct files.
TEST_F(ScopeOutput, TimeNamedFilesWithinOneSecondAllSurvive) {
    StartWith("OutputFileMode = TIME\nBlocks = 1\n");
    for (int k = 0; k < 3; ++k) {
        Fill(static_cast<int16_t>(k), 0);
        ASSERT_EQ(app_.WriteDataBlock(), 1);
    }
    EXPECT_EQ(OutFiles().size(), 3u);
    EXPECT_TRUE(ui_.messages.empty()) << ui_.All();
}

TEST_F(ScopeOutput, NoFilesInModeNoneAndAMissingDirectoryIsReported) {
    StartWith("");
    Fill(1, 1);
    // In mode NONE both writes report success (1) but create nothing.
    EXPECT_EQ(app_.WriteHeaderFile(), 1);
    EXPECT_EQ(app_.WriteDataBlock(), 1);
    EXPECT_TRUE(OutFiles().empty());

    app_.settings().output_file_mode = kOutputSingle;
    app_.settings().output_directory = dir_ / "gone";
    // A missing directory makes each write return 0 and show one message naming the file it tried.
    EXPECT_EQ(app_.WriteHeaderFile(), 0);
    EXPECT_EQ(app_.WriteDataBlock(), 0);
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_NE(ui_.messages[0].find("Could not output header file " + (dir_ / "gone/SCOPE.HDR")),
              std::string::npos);
    EXPECT_NE(ui_.messages[1].find("Could not output data file " + (dir_ / "gone/SCOPE.TMP")),
              std::string::npos);
}

TEST_F(ScopeOutput, ThresholdTriggerTestsOnlyTheChosenChannels) {
    StartWith("TriggerType = THRESHOLD\nTriggerThreshold = 100\nTriggerFilesToSave = 2\n");
    Fill(0, 0);
    // A flat zero buffer sets the offsets to 0, so the window is ±100 around zero.
    app_.ProcessBuffer();  // DC offsets 0
    // A huge excursion on channel 3, whose trigger is off: no trigger.
    Fill(0, 0, 30000, 0);
    // Only channels with Trigger = ON are tested, and channel 3 has it off.
    EXPECT_EQ(app_.TriggerTest(), 0);
    // Exactly on the limit of channel 5 counts as outside.
    Fill(0, 0, 0, 100);
    EXPECT_EQ(app_.TriggerTest(), 1);
    EXPECT_EQ(app_.trigger_files_left(), 2);
    // Quiet buffers are kept while files are owed.
    Fill(0, 0);
    // The buffer is quiet, yet it is still kept while files remain owed from the last trigger.
    EXPECT_EQ(app_.TriggerTest(), 1);
    Fill(0, 0, 0, -100);
    EXPECT_EQ(app_.TriggerTest(), 1);
    // A spike of −100 sits on the lower limit and triggers again, which leaves 3 files owed.
    EXPECT_EQ(app_.trigger_files_left(), 3);
    Fill(0, 99);
    // With nothing owed and 99 inside the window, the buffer is dropped.
    app_.set_trigger_files_left(0);
    EXPECT_EQ(app_.TriggerTest(), 0);
}

TEST_F(ScopeOutput, TriggerWindowFollowsTheDcOffsetWithinSixteenBits) {
    StartWith("TriggerType = THRESHOLD\nTriggerThreshold = 32768\n");
    Fill(-20000, 1000);
    app_.ProcessBuffer();
    int32_t low = 0;
    int32_t high = 0;
    // Position 0 has offset −20000. The low edge, −20000 − 32768 = −52768, is clamped to −32768,
    // and the high edge is −20000 + 32768 = 12768.
    app_.TriggerWindow(0, &low, &high);
    EXPECT_EQ(low, -32768);
    EXPECT_EQ(high, 12768);
    // Offset 1000 gives a low edge of 1000 − 32768 = −31768 and a high edge of 33768, clamped to
    // 32767.
    app_.TriggerWindow(1, &low, &high);
    EXPECT_EQ(low, -31768);
    EXPECT_EQ(high, 32767);
}

TEST_F(ScopeOutput, ProcessBufferFilesBlocksAndComputesOffsets) {
    StartWith("");
    // Block index 2 files this buffer into the third block of the history.
    app_.set_block_index(2);
    auto& b = app_.board_buffer();
    for (int j = 0; j < 10; ++j) {
        b[j * 2] = static_cast<int16_t>(j);       // mean 4.5, truncated to 4
        b[j * 2 + 1] = static_cast<int16_t>(-j);  // mean -4.5, truncated to -4
    }
    app_.dc_update_requested = true;
    ASSERT_EQ(app_.ProcessBuffer(), 1);
    const auto& h = app_.trace_history();
    const int points = app_.trace_points();
    // The default 4 blocks × 10 points give 40 points per channel, so channel 1's history starts
    // at index 40.
    ASSERT_EQ(points, 40);
    // Block 2, point 9 lies at index 2 × 10 + 9 = 29.
    EXPECT_EQ(h[2 * 10 + 9], 9);
    EXPECT_EQ(h[points + 2 * 10 + 9], -9);
    EXPECT_EQ(app_.dc_offsets()[0], 4);
    EXPECT_EQ(app_.dc_offsets()[1], -4);
    // Without Auto DC the request is used once.
    EXPECT_FALSE(app_.dc_update_requested);
    b[0] = 1000;
    app_.ProcessBuffer();
    // Once the request is used up, a changed sample no longer moves the offset.
    EXPECT_EQ(app_.dc_offsets()[0], 4);
    // Prepared again, the history lies on the offsets.
    ASSERT_TRUE(app_.PrepareBuffers());
    // PrepareBuffers fills each channel's history with that channel's DC offset.
    EXPECT_EQ(app_.trace_history()[0], 4);
    EXPECT_EQ(app_.trace_history()[points], -4);
}

}  // namespace
}  // namespace talvor::scope
