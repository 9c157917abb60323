// rondel-export's reading of the header rondel writes, the channel
// selection, and the CSV and WAV it makes (the WAV read back by the board
// model's own WAV reader).
#include <gtest/gtest.h>

#include <sstream>

#include "board/zelkan/wav_file.h"
#include "rondel/export/channel_selection.h"
#include "rondel/export/header_reader.h"
#include "rondel/export/sample_export.h"
#include "rondel/header_file.h"
#include "rondel/tests/fake_board.h"

namespace talvor::rondel {
namespace {

// The header rondel writes for channels 5, 12 and 7 at 4 Hz, 3 rows a file.
AcquisitionHeader ThreeChannelHeader() {
    Settings s;
    // Recorded in the order 5, 12, 7, so a column's index differs from its channel number; the
    // comma in the second name makes the CSV quote that header cell.
    s.channels = {{5, "SINE", false}, {12, "Has,comma", true}, {7, "DC", false}};
    s.ch_buf_pts = 3;
    s.blocks = 1;
    s.filter_coeff = 0.9;
    Derived d;
    d.channels = 3;
    d.true_sampling_rate = 4.0;
    d.filter_scale = 0.1;
    // The test parses the bytes BuildHeader produces, so it checks the header as written rather
    // than the Settings struct.
    const HeaderImage image = BuildHeader(s, d);
    std::string error;
    auto h = ParseHeader(
        std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), &error);
    EXPECT_TRUE(h) << error;
    // On a parse failure the check fails and a default header is returned, so the test goes on and
    // fails later rather than crashing.
    return h.value_or(AcquisitionHeader{});
}

// Row r, channel c holds r * 1000 - c.
std::string ThreeChannelData(int rows) {
    // Row 2, channel 1 gives 1999; row 0 gives 0, -1, -2.
    const auto data = testing::MakeBuffer(
        3, rows, [](int r, int c) -> int16_t { return static_cast<int16_t>(r * 1000 - c); });
    return std::string(data.begin(), data.end());
}

std::string Export(RowWriter& writer, const AcquisitionHeader& h, const std::string& data,
                   uint64_t rows, bool* ok) {
    std::istringstream in(data);
    std::string error;
    *ok = ExportRows(in, h, rows, writer, &error);
    return error;
}

TEST(RondelExport, HeaderFromRondelToCsv) {
    const AcquisitionHeader h = ThreeChannelHeader();
    EXPECT_EQ(h.channels, 3);
    EXPECT_EQ(h.samples_per_file, 3);
    EXPECT_EQ(h.numbers, (std::vector<int32_t>{5, 12, 7}));
    EXPECT_EQ(h.filter_coeff, 0.9);
    // 3 channels times 3 rows times 2 bytes a sample gives 18.
    EXPECT_EQ(h.DataFileBytes(), 18u);

    std::ostringstream csv;
    // Time steps by 1/4 s at 4 Hz, and each name is the channel number padded to two digits, then
    // the name.
    CsvWriter writer(h, {0, 1, 2}, csv);
    bool ok = false;
    const std::string error = Export(writer, h, ThreeChannelData(3), 3, &ok);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(csv.str(),
              "time_s,05 SINE,\"12 Has,comma\",07 DC\n"
              "0.000000,0,-1,-2\n"
              "0.250000,1000,999,998\n"
              "0.500000,2000,1999,1998\n");

    // Data that ends before the rows it should hold, or a header that is not
    // one, is refused.
    std::ostringstream more;
    CsvWriter short_writer(h, {0}, more);
    // 14 bytes is two full rows of 6 bytes plus one sample, short of the 18 that three rows need.
    Export(short_writer, h, ThreeChannelData(3).substr(0, 14), 3, &ok);
    EXPECT_FALSE(ok);
    std::string why;
    EXPECT_FALSE(ParseHeader(std::string(1104, 'x'), &why));
    EXPECT_FALSE(ParseHeader(std::string(100, '\0'), &why));
}

TEST(RondelExport, CsvOfSelectedChannelsInTheOrderGiven) {
    const AcquisitionHeader h = ThreeChannelHeader();
    std::string error;
    // "7,5" becomes header positions {2, 0}, in the order written, not sorted.
    const auto columns = SelectChannels(h, "7,5", &error);
    ASSERT_TRUE(columns) << error;
    std::ostringstream csv;
    CsvWriter writer(h, *columns, csv);
    bool ok = false;
    Export(writer, h, ThreeChannelData(2), 2, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(csv.str(),
              "time_s,07 DC,05 SINE\n"
              "0.000000,-2,0\n"
              "0.250000,998,1000\n");
}

TEST(RondelExport, ChannelSelection) {
    const AcquisitionHeader h = ThreeChannelHeader();  // channels 5, 12, 7
    struct Case {
        const char* text;
        std::vector<int> columns;  // empty: refused
        const char* reason;        // part of the refusal
    };
    // An empty text selects every channel in header order, and a range must go upward with every
    // number in it recorded, so "5-7" fails on 6.
    const Case cases[] = {
        {"", {0, 1, 2}, ""},
        {"12", {1}, ""},
        {"7,5,12", {2, 0, 1}, ""},
        {"5-7", {}, "channel 6 was not recorded (recorded: 5,12,7)"},
        {"6", {}, "channel 6 was not recorded"},
        {"5,5", {}, "selected twice"},
        {"x", {}, "not a channel number"},
        {"7-5", {}, "not a channel number or a range"},
        {"5,", {}, "not a channel number"},
        {"0-64", {}, "0 to 63"},
        {"-3", {}, "0 to 63"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto columns = SelectChannels(h, c.text, &error);
        if (c.columns.empty()) {
            EXPECT_FALSE(columns);
            // Only a fragment of the refusal text is checked, so the rest of the wording can
            // change.
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        } else {
            ASSERT_TRUE(columns) << error;
            EXPECT_EQ(*columns, c.columns);
        }
    }
}

TEST(RondelExport, WavHasOneChannelPerSelectedChannelAtTheTrueRate) {
    AcquisitionHeader h = ThreeChannelHeader();
    // A rate of 999.28 Hz must end up in the WAV as the whole number 999.
    h.sampling_rate = 999.2805755;  // a true rate is seldom whole
    std::ostringstream wav;
    WavWriter writer(h, {2, 0}, wav);
    bool ok = false;
    Export(writer, h, ThreeChannelData(3), 3, &ok);
    ASSERT_TRUE(ok);
    const std::string bytes = wav.str();
    // 44 header bytes plus 3 frames of 2 channels at 2 bytes each gives 56.
    ASSERT_EQ(bytes.size(), 44u + 3 * 2 * 2);

    std::string error;
    const auto file =
        adboard::WavFile::Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->channels(), 2);
    EXPECT_EQ(file->sample_rate(), 999u);
    ASSERT_EQ(file->frames(), 3u);
    for (int r = 0; r < 3; ++r) {
        // Reading at the middle of frame r, (r + 0.5) / 999 s, picks that frame without hitting a
        // frame edge; WAV channel 0 is column 2 (channel 7), so it holds r * 1000 - 2.
        const double t = (r + 0.5) / 999.0;
        EXPECT_EQ(file->SampleAt(0, t), r * 1000 - 2) << r;
        EXPECT_EQ(file->SampleAt(1, t), r * 1000) << r;
    }
}

TEST(RondelExport, WavRefusesWhatAWavFileCannotHold) {
    AcquisitionHeader h = ThreeChannelHeader();
    EXPECT_EQ(WavWriter::Problem(h, 3, 1000), "");
    h.sampling_rate = 0.2;
    // A WAV rate is whole hertz, so 0.2 Hz cannot be written.
    EXPECT_NE(WavWriter::Problem(h, 3, 1000).find("1 Hz or more"), std::string::npos);
    h.sampling_rate = 1000;
    // 64 channels times 2^26 rows times 2 bytes is 2^33 bytes, beyond what a WAV's 32-bit size
    // fields can count.
    EXPECT_NE(WavWriter::Problem(h, 64, uint64_t{1} << 26).find("do not fit in one WAV file"),
              std::string::npos);
}

}  // namespace
}  // namespace talvor::rondel
