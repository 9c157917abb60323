// The pieces of a whole-recording export: the zip writer (read back by
// Python's zipfile, which checks every CRC), the recording order and gaps
// of data files, --from/--to, scaled CSV and a session file's metadata.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rondel/export/recording_files.h"
#include "rondel/export/row_range.h"
#include "rondel/export/sample_export.h"
#include "rondel/export/sigrok_session.h"
#include "rondel/export/zip_writer.h"
#include "rondel/header_file.h"
#include "rondel/tests/fake_board.h"
#include "rondel/tests/temp_dir.h"

namespace talvor::rondel {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// Round-trips a header through BuildHeader and ParseHeader, so the export pieces see the parsed
// form. Channels 3 and 9 make two-digit numbers appear in labels. If parsing fails, the
// expectation fails and a default header is returned.
AcquisitionHeader Header(int rows_per_file, double rate) {
    Settings s;
    s.channels = {{3, "LEFT", false}, {9, "RIGHT", false}};
    s.ch_buf_pts = static_cast<uint32_t>(rows_per_file);
    s.blocks = 1;
    Derived d;
    d.channels = 2;
    d.true_sampling_rate = rate;
    const HeaderImage image = BuildHeader(s, d);
    std::string error;
    const auto h = ParseHeader(std::string(image.begin(), image.end()), &error);
    EXPECT_TRUE(h) << error;
    return h.value_or(AcquisitionHeader{});
}

// Each member's name and bytes (as hex) as Python's zipfile reads them,
// after its check of every CRC; empty when it cannot read the archive.
std::string ZipListing(const std::string& path) {
    // The script takes the archive path as argv[1]. It prints one line per member: name,
    // compression type and bytes as hex. stderr goes to the pipe, so a Python error shows in the
    // result.
    const std::string command =
        "/usr/bin/python3 -c \"import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist(): print(i.filename, i.compress_type, z.read(i).hex())\" " +
        path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    // A nonzero exit gets a "failed: " prefix, so no listing comparison can pass on an archive
    // Python rejected.
    return pclose(pipe) == 0 ? out : "failed: " + out;
}

TEST(ExportPieces, Crc32GivesTheStandardCheckValue) {
    // This is the standard CRC-32 check value. The second argument carries a running CRC, so
    // "12345" then "6789" matches the whole string.
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32(""), 0u);
    // In pieces as in one go.
    EXPECT_EQ(Crc32("6789", Crc32("12345")), 0xCBF43926u);
}

TEST(ExportPieces, ZipMembersFilledSideBySideReadBackWhole) {
    TempDir dir;
    {
        std::ofstream out("t.zip", std::ios::binary);
        ZipWriter zip(out, 1700000000);
        std::string error;
        ASSERT_TRUE(zip.Add("version", "2", &error)) << error;
        // Reserve fixes a member's place and size at once. Its bytes come later through Append, in
        // any order and interleaved with Add. The listing shows the archive keeps call order:
        // version, a, b, empty.
        const size_t a = zip.Reserve("a", 6);
        const size_t b = zip.Reserve("b", 4);
        ASSERT_TRUE(zip.Add("empty", "", &error)) << error;
        ASSERT_TRUE(zip.Append(b, "xy", &error)) << error;
        ASSERT_TRUE(zip.Append(a, "abc", &error)) << error;
        ASSERT_TRUE(zip.Append(a, "def", &error)) << error;
        // After "abc" and "def", a holds all 6 of its reserved bytes, so one more byte is refused.
        EXPECT_FALSE(zip.Append(a, "g", &error)) << "more than reserved";
        ASSERT_TRUE(zip.Append(b, "zw", &error)) << error;
        ASSERT_TRUE(zip.Finish(&error)) << error;
    }
    // Type 0 is stored (uncompressed) in zipfile. b's bytes are "xy" then "zw", in append order:
    // 78797a77.
    EXPECT_EQ(ZipListing("t.zip"), "version 0 32\na 0 616263646566\nb 0 78797a77\nempty 0 \n");

    // A member left short is an error, not a corrupt archive passed off as whole.
    std::ofstream out("short.zip", std::ios::binary);
    ZipWriter zip(out, 1700000000);
    zip.Reserve("a", 6);
    std::string error;
    EXPECT_FALSE(zip.Finish(&error));
    EXPECT_NE(error.find("a holds 0 of its 6 bytes"), std::string::npos) << error;
    // A single member of 2^32 bytes, or two members of 3 GiB each, draws a message naming 4 GiB.
    // One member of 3 GiB gives an empty string.
    EXPECT_NE(ZipWriter::Problem({uint64_t{1} << 32}, 1).find("4 GiB"), std::string::npos);
    EXPECT_NE(ZipWriter::Problem({3u << 30, 3u << 30}, 2).find("4 GiB"), std::string::npos);
    EXPECT_EQ(ZipWriter::Problem({3u << 30}, 2), "");
}

TEST(ExportPieces, DataFileNames) {
    // Accepted names are exactly eight uppercase hex digits followed by ".OUT".
    EXPECT_EQ(DataFileNumber("0000001F.OUT"), 0x1Fu);
    EXPECT_EQ(DataFileNumber("FFFFFFFF.OUT"), 0xFFFFFFFFu);
    // Refused in turn: lowercase hex, lowercase extension, seven digits, a fixed name, a non-hex
    // digit, and a longer extension.
    for (const char* name : {"0000001f.OUT", "0000001F.out", "000001F.OUT", "RONDEL.OUT",
                             "0000001G.OUT", "00000001.OUTX"}) {
        EXPECT_FALSE(DataFileNumber(name)) << name;
    }
}

TEST(ExportPieces, GapsBetweenDataFiles) {
    const AcquisitionHeader h = Header(100, 10.0);  // a data file lasts 10 s
    struct Case {
        std::vector<DataPiece> pieces;
        std::vector<std::string> gaps;
    };
    // 0x10 to 0x13 skips 11 and 12, so two files are missing. A short last file is fine; a short
    // file with a successor is a gap. For the 65000000 names, steps of 0x0A and 0x0B (10 and 11)
    // sit near one file's 10 s. A step of 0x28 (40) leaves about 30 s. Names that are not numbered
    // data files report no gap.
    const Case cases[] = {
        {{{"00000010.OUT", 100}, {"00000011.OUT", 100}, {"00000012.OUT", 60}}, {}},
        {{{"d/00000010.OUT", 100}, {"d/00000013.OUT", 100}},
         {"2 data files missing between d/00000010.OUT and d/00000013.OUT"}},
        {{{"00000011.OUT", 100}, {"00000010.OUT", 100}},
         {"00000010.OUT comes before 00000011.OUT in the recording, but follows it here"}},
        {{{"00000010.OUT", 40}, {"00000011.OUT", 100}},
         {"00000010.OUT holds 40 of the 100 rows of a data file; the rest is missing before "
          "00000011.OUT"}},
        // Finished at times 10 or 11 s apart: one after the other.
        {{{"65000000.OUT", 100}, {"6500000A.OUT", 100}, {"65000015.OUT", 100}}, {}},
        {{{"65000000.OUT", 100}, {"65000028.OUT", 100}},
         {"about 30 s missing between 65000000.OUT and 65000028.OUT (finished 40 s apart; a "
          "data file lasts 10 s)"}},
        {{{"RONDEL.OUT", 100}, {"RONDEL.TMP", 30}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pieces[0].path + " " + c.pieces[1].path);
        EXPECT_EQ(FindGaps(c.pieces, h), c.gaps);
    }
}

TEST(ExportPieces, FromAndToByFileOrRow) {
    TempDir dir;
    const std::vector<DataPiece> pieces = {
        {"00000000.OUT", 4}, {"00000001.OUT", 4}, {"00000002.OUT", 4}};
    // Each piece also exists on disk. Its row count comes from the piece, not from the file's
    // single byte.
    for (const auto& p : pieces) WriteText(p.path, "x");
    auto bound = [](const std::string& text) {
        std::string error;
        return ParseRowBound(text, &error);
    };
    struct Case {
        const char* from;  // "" unset
        const char* to;
        std::vector<RowSpan> spans;  // empty: refused
        const char* reason;
    };
    // Spans are path, rows skipped, rows taken and first row index; --to is inclusive. For "3" to
    // "9" over three 4-row files: file 0 from row 3 (1 row), all of file 1 from index 4, and rows
    // 8 and 9 of file 2 (2 rows).
    const Case cases[] = {
        {"",
         "",
         {{"00000000.OUT", 0, 4, 0}, {"00000001.OUT", 0, 4, 4}, {"00000002.OUT", 0, 4, 8}},
         ""},
        {"00000001.OUT", "00000001.OUT", {{"00000001.OUT", 0, 4, 4}}, ""},
        {"./00000002.OUT", "", {{"00000002.OUT", 0, 4, 8}}, ""},
        {"3",
         "9",
         {{"00000000.OUT", 3, 1, 3}, {"00000001.OUT", 0, 4, 4}, {"00000002.OUT", 0, 2, 8}},
         ""},
        {"5", "5", {{"00000001.OUT", 1, 1, 5}}, ""},
        {"00000001.OUT", "4", {{"00000001.OUT", 0, 1, 4}}, ""},
        {"12", "", {}, "--from 12: the data files hold 12 rows, numbered 0 to 11"},
        {"", "00000007.OUT", {}, "--to 00000007.OUT is not one of the data files exported"},
        {"6", "5", {}, "--to (row 5) comes before --from (row 6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        std::optional<RowBound> from;
        std::optional<RowBound> to;
        // An empty string leaves the bound unset, meaning the start or end of the recording.
        if (*c.from) from = bound(c.from);
        if (*c.to) to = bound(c.to);
        std::string error;
        const auto spans = SpansOf(pieces, from, to, &error);
        if (c.spans.empty()) {
            EXPECT_FALSE(spans);
            EXPECT_EQ(error, c.reason);
            continue;
        }
        ASSERT_TRUE(spans) << error;
        ASSERT_EQ(spans->size(), c.spans.size());
        for (size_t i = 0; i < spans->size(); ++i) {
            EXPECT_EQ((*spans)[i].path, c.spans[i].path) << i;
            EXPECT_EQ((*spans)[i].skip, c.spans[i].skip) << i;
            EXPECT_EQ((*spans)[i].rows, c.spans[i].rows) << i;
            EXPECT_EQ((*spans)[i].first_index, c.spans[i].first_index) << i;
        }
    }
    std::string error;
    EXPECT_FALSE(ParseRowBound("", &error));
    // A row number too large to hold is refused, while a name ending ".OUT" parses as a file
    // bound.
    EXPECT_FALSE(ParseRowBound("99999999999999999999999", &error));
    EXPECT_TRUE(ParseRowBound("12", &error)->row == 12);
    EXPECT_TRUE(ParseRowBound("12.OUT", &error)->is_file);
}

TEST(ExportPieces, ScaledCsvAndTimesFromTheFirstRowExported) {
    // 4 rows per file at 4 Hz, so successive rows are 0.25 s apart.
    const AcquisitionHeader h = Header(4, 4.0);
    const auto data = testing::MakeBuffer(2, 2, [](int r, int c) -> int16_t {
        return static_cast<int16_t>(r == 0 ? (c == 0 ? 16384 : -32768) : (c == 0 ? 0 : 1));
    });
    std::ostringstream csv;
    // Order {1, 0} puts RIGHT (channel 09) in the first column. With Volts(10), -32768 gives -10,
    // 16384 gives 5, and 1 gives 10 / 32768 = 0.00030517578125.
    CsvWriter writer(h, {1, 0}, csv, SampleScale::Volts(10));
    std::istringstream in(std::string(data.begin(), data.end()));
    std::string error;
    writer.Begin(2);
    // Times start at row 6: 6 / 4 = 1.5 s, then 1.75 s.
    ASSERT_TRUE(CopyRows(in, h, 6, 2, writer, &error)) << error;
    EXPECT_EQ(csv.str(),
              "time_s,09 RIGHT,03 LEFT\n"
              "1.500000,-10,5\n"
              "1.750000,0.00030517578125,0\n");
}

// Rows enough to be written in several rounds: each channel's member holds
// its samples, whole and in order, as float32.
TEST(ExportPieces, SessionFileOfManyRowsKeepsEveryChannelWhole) {
    TempDir dir;
    const AcquisitionHeader h = Header(40000, 1000.0);
    const int rows = 40000;
    auto sample = [](int r, int c) {
        // Values step through the whole int16 range. float32 holds every int16 exactly, so the
        // float comparison below can be exact.
        return static_cast<int16_t>((r * 7 + c * 1000) % 65536 - 32768);
    };
    const auto data = testing::MakeBuffer(2, rows, sample);
    {
        std::ofstream out("many.sr", std::ios::binary);
        SigrokSessionWriter writer(h, {1, 0}, out);
        std::istringstream in(std::string(data.begin(), data.end()));
        std::string error;
        ASSERT_TRUE(ExportRows(in, h, rows, writer, &error)) << error;
    }
    const std::string command =
        "/usr/bin/python3 -c \"import sys, zipfile\n"
        "z = zipfile.ZipFile('many.sr')\n"
        "assert z.testzip() is None\n"
        "print(' '.join(z.namelist()))\n"
        "z.extractall('members')\" 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // One byte is kept free, so at most 255 bytes of the name list are read.
    char names[256] = {};
    const size_t n = fread(names, 1, sizeof names - 1, pipe);
    ASSERT_EQ(pclose(pipe), 0) << std::string(names, n);
    // Members are version, metadata, then one analog-1-<n>-1 for each exported channel, in export
    // order.
    EXPECT_EQ(std::string(names, n), "version metadata analog-1-1-1 analog-1-2-1\n");
    EXPECT_EQ(ReadText("members/version"), "2");
    for (int member = 0; member < 2; ++member) {
        // Order {1, 0} makes the first member hold column 1.
        const int column = member == 0 ? 1 : 0;  // --channels order
        const std::string bytes = ReadText("members/analog-1-" + std::to_string(member + 1) + "-1");
        ASSERT_EQ(bytes.size(), rows * 4u);
        for (int r = 0; r < rows; ++r) {
            float value = 0;
            std::memcpy(&value, bytes.data() + 4 * r, 4);  // little-endian host
            ASSERT_EQ(value, sample(r, column)) << "member " << member << " row " << r;
        }
    }
}

TEST(ExportPieces, SessionMetadataNamesEveryChannelAtWholeHertz) {
    AcquisitionHeader h = Header(4, 100.064041);
    h.titles[0] = "A\\B";
    // A rate of 100.064041 is written as a whole 100 Hz. A backslash in a title is doubled, and
    // each label is the two-digit channel number and the title.
    EXPECT_EQ(SigrokSessionWriter::Metadata(h, {1, 0}),
              "[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=100 Hz\n"
              "total analog=2\nanalog1=09 RIGHT\nanalog2=03 A\\\\B\n");
    EXPECT_EQ(SigrokSessionWriter::Problem(h, {0, 1}, 1000), "");
    // A rate below 1 Hz is refused. With two channels, a third argument of 1 << 29 draws the 4 GiB
    // message, while 1000 passes.
    h.sampling_rate = 0.3;
    EXPECT_NE(SigrokSessionWriter::Problem(h, {0}, 1000).find("1 Hz or more"), std::string::npos);
    h.sampling_rate = 1000;
    EXPECT_NE(SigrokSessionWriter::Problem(h, {0, 1}, uint64_t{1} << 29).find("4 GiB"),
              std::string::npos);
}

}  // namespace
}  // namespace talvor::rondel
