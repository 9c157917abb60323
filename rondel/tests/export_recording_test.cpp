// rondel-export of whole recordings: the header alone finds the data files
// beside it in recording order, --from/--to, gaps, sigrok session files
// read back by sigrok-cli, scaling; and recordings rondel makes on the
// board model, exported whole to CSV, WAV and a session file, which must
// give back the recorded samples.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "board/zelkan/wav_file.h"
#include "rondel/export/header_reader.h"
#include "rondel/header_file.h"
#include "rondel/tests/export_process.h"
#include "rondel/tests/fake_board.h"
#include "rondel/tests/rondel_process.h"
#include "rondel/tests/service_process.h"
#include "rondel/tests/sigrok_cli.h"
#include "rondel/tests/temp_dir.h"

namespace talvor::rondel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Export;
using testing::ProgramRun;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A recording of channels 3 and 9 at 250 Hz, 4 rows a file, three files;
// file f, row r, channel c holds f * 100 + r * 10 + c.
class WholeRecording : public ::testing::Test {
  protected:
    void SetUp() override { testing::WriteStereoRecording(3); }
    static std::string Name(int f) { return testing::DataFileName(f); }
    static std::string Data(int rows, int base) { return testing::StereoData(rows, base); }
    // The CSV of files `files`, rows numbered on from `first`.
    static std::string Csv(const std::vector<int>& files, int first = 0) {
        std::string csv = "time_s,03 LEFT,09 RIGHT\n";
        int index = first;
        for (int f : files) {
            for (int r = 0; r < 4; ++r, ++index) {
                char line[64];
                std::snprintf(line, sizeof line, "%.6f,%d,%d\n", index / 250.0, f * 100 + r * 10,
                              f * 100 + r * 10 + 1);
                csv += line;
            }
        }
        return csv;
    }

    TempDir dir_;
};

TEST_F(WholeRecording, HeaderAloneExportsEveryDataFileInRecordingOrder) {
    // Beside them: another run's file, an unrelated file, a SCOPE.OUT that
    // belongs to no RONDEL.HDR.
    WriteText("0000000A.OUT", Data(3, 0));
    WriteText("notes.txt", "x");
    WriteText("SCOPE.OUT", Data(4, 0));
    ProgramRun run = Export({"RONDEL.HDR"}, false);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, Csv({0, 1, 2}));
    run = Export({"RONDEL.HDR"});
    EXPECT_TRUE(Has(run.output,
                    "rondel-export: passed over 0000000A.OUT: 12 bytes, not a data "
                    "file of RONDEL.HDR (16 bytes)"))
        << run.output;

    // To a file named alone, or with -o; from another directory.
    run = Export({"RONDEL.HDR", "all.csv"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadText("all.csv"), Csv({0, 1, 2}));
    fs::create_directory("elsewhere");
    fs::current_path("elsewhere");
    run = Export({"-o", "all.csv", "../RONDEL.HDR"});
    fs::current_path("..");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadText("elsewhere/all.csv"), Csv({0, 1, 2}));

    // Named data files in the order given, to standard output with -o -;
    // one out of order is reported, and exported where it was given.
    run = Export({"-o", "-", "RONDEL.HDR", Name(2), Name(0)});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "gap: 00000000.OUT comes before 00000002.OUT")) << run.output;
    EXPECT_EQ(Export({"-o", "-", "RONDEL.HDR", Name(2), Name(0)}, false).output,
              Csv({2}) + Csv({0}, 4).substr(Csv({}).size()));
    run = Export({"RONDEL.HDR", Name(0), Name(0), "twice.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.output, "00000000.OUT is given twice")) << run.output;
}

TEST_F(WholeRecording, UnfinishedFileOnlyWithPartialAndNamingThatIsNotARecording) {
    WriteText("RONDEL.TMP", Data(2, 300));
    ProgramRun run = Export({"RONDEL.HDR"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output,
                    "RONDEL.TMP holds the rows of an unfinished data file, not "
                    "exported (--partial adds them)"))
        << run.output;
    run = Export({"--partial", "RONDEL.HDR"}, false);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, Csv({0, 1, 2}) + "0.048000,300,301\n0.052000,310,311\n");

    // Both naming schemes beside the header: which run is meant is unclear.
    WriteText("RONDEL.OUT", Data(4, 0));
    run = Export({"RONDEL.HDR"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.output, "both RONDEL.OUT and numbered data files lie beside RONDEL.HDR"))
        << run.output;
    // No data files at all (OutputFileMode NONE writes only the header).
    for (int f = 0; f < 3; ++f) fs::remove(Name(f));
    fs::remove("RONDEL.OUT");
    run = Export({"RONDEL.HDR"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.output, "no finished data files of RONDEL.HDR beside it; RONDEL.TMP"))
        << run.output;
    fs::remove("RONDEL.TMP");
    run = Export({"RONDEL.HDR"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.output,
                    "no data files of RONDEL.HDR beside it (RONDEL.OUT or "
                    "XXXXXXXX.OUT files of 16 bytes)"))
        << run.output;
}

TEST_F(WholeRecording, GapsAreReportedAndRangesCut) {
    fs::remove(Name(1));
    ProgramRun run = Export({"RONDEL.HDR", "joined.csv"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "gap: 1 data file missing between 00000000.OUT and 00000002.OUT"))
        << run.output;
    // Joined: times and row numbers go on without the gap.
    EXPECT_EQ(ReadText("joined.csv"), Csv({0}) + Csv({2}, 4).substr(Csv({}).size()));

    // A range that does not cross the gap does not report it; rows keep
    // their numbers and times.
    run = Export({"--from", "5", "--to", "00000002.OUT", "RONDEL.HDR"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(Has(run.output, "gap")) << run.output;
    EXPECT_EQ(run.output,
              "time_s,03 LEFT,09 RIGHT\n0.020000,210,211\n0.024000,220,221\n"
              "0.028000,230,231\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* reason;
    };
    const Case cases[] = {
        {{"--from", "8", "RONDEL.HDR"}, 1, "--from 8: the data files hold 8 rows, numbered 0 to 7"},
        {{"--to", "00000001.OUT", "RONDEL.HDR"},
         1,
         "--to 00000001.OUT is not one of the data files"},
        {{"--from", "3", "--to", "2", "RONDEL.HDR"}, 1, "--to (row 2) comes before --from (row 3)"},
        {{"--from", "", "RONDEL.HDR"}, 2, "--from needs a row number or a data file"},
        {{"RONDEL.HDR", Name(0), Name(2), "00000005.OUT"},
         2,
         "the last name, 00000005.OUT, is a data file: name the OUTPUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        run = Export(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(Has(run.output, c.reason)) << run.output;
    }
}

TEST_F(WholeRecording, ForceNeverReplacesADataFile) {
    const std::string second = ReadText(Name(1));
    const ProgramRun run = Export({"--force", "RONDEL.HDR", Name(0), Name(1)});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.output, "00000001.OUT is a data file of a recording")) << run.output;
    EXPECT_EQ(ReadText(Name(1)), second);
}

TEST_F(WholeRecording, SessionFileGivesBackTheSamplesInSigrokCli) {
    ProgramRun run = Export({"RONDEL.HDR", "all.sr"});
    ASSERT_EQ(run.status, 0) << run.output;
    run = Export({"--format", "sr", "RONDEL.HDR"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.output, "a session file needs an OUTPUT file name")) << run.output;
    run = Export(
        {"--volts", "2.5", "--channels", "9", "--from", "00000001.OUT", "RONDEL.HDR", "right.sr"});
    ASSERT_EQ(run.status, 0) << run.output;
    run = Export({"--scale", "2", "RONDEL.HDR", "x.wav"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Has(run.output, "a WAV file holds the samples as recorded")) << run.output;

    if (!testing::HaveSigrokCli()) {
        GTEST_SKIP() << "sigrok-cli is not installed (Debian: sigrok-cli): the session files "
                        "were written but not read back";
    }
    std::string error;
    const auto all = testing::ReadWithSigrokCli("all.sr", &error);
    ASSERT_TRUE(all) << error;
    EXPECT_EQ(all->channels, (std::vector<std::string>{"03 LEFT", "09 RIGHT"}));
    EXPECT_EQ(all->samplerate, "250 Hz");
    ASSERT_EQ(all->columns.size(), 2u);
    std::vector<double> left;
    std::vector<double> right;
    for (int f = 0; f < 3; ++f) {
        for (int r = 0; r < 4; ++r) {
            left.push_back(f * 100 + r * 10);
            right.push_back(f * 100 + r * 10 + 1);
        }
    }
    EXPECT_EQ(all->columns[0], left);
    EXPECT_EQ(all->columns[1], right);

    const auto scaled = testing::ReadWithSigrokCli("right.sr", &error);
    ASSERT_TRUE(scaled) << error;
    EXPECT_EQ(scaled->channels, (std::vector<std::string>{"09 RIGHT"}));
    ASSERT_EQ(scaled->columns.size(), 1u);
    ASSERT_EQ(scaled->columns[0].size(), 8u);
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_NEAR(scaled->columns[0][k], right[k + 4] * 2.5 / 32768, 1e-6) << k;
    }
}

TEST(ExportVersion, NamesTheKit) {
    const ProgramRun run = Export({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.rfind("rondel-export (TALVOR kit) ", 0), 0u) << run.output;
}

// --- Recordings rondel makes on the board model ---------------------------

// The rows of the data files, joined.
std::vector<int16_t> Samples(const std::vector<std::string>& files) {
    std::string bytes;
    for (const std::string& f : files) bytes += ReadText(f);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<std::string> DataFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) {
        if (e.path().extension() == ".OUT") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The CSV's sample columns, row after row.
std::vector<int16_t> CsvSamples(const std::string& csv, size_t* rows) {
    std::vector<int16_t> samples;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);  // names
    *rows = 0;
    while (std::getline(in, line)) {
        ++*rows;
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, field, ',');  // time
        while (std::getline(fields, field, ','))
            samples.push_back(static_cast<int16_t>(std::stoi(field)));
    }
    return samples;
}

// A rate as sigrok-cli writes it: "250 Hz", "1.006 kHz".
long Hertz(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const std::string unit(end);
    const double scale = unit == " kHz" ? 1e3 : unit == " MHz" ? 1e6 : unit == " Hz" ? 1 : 0;
    return std::lround(value * scale);
}

class RondelRecording : public ::testing::Test {
  protected:
    // Records until `files` data files are complete.
    void Record(const std::string& settings, size_t files) {
        WriteText("record.ini", settings);
        testing::RondelProcess rondel(dir_.path(), "record.ini");
        rondel.SendKeys("\r");
        ASSERT_TRUE(testing::WaitUntil([&] { return DataFiles().size() >= files; }, 90s))
            << rondel.Console();
        rondel.SendKeys("q");
        EXPECT_EQ(rondel.Wait(20s), 0) << rondel.Console();
    }

    explicit RondelRecording(const char* speed = "1") : service_({"--speed", speed}, "") {}

    TempDir dir_;
    testing::ServiceProcess service_;
};

// A tenth of real time: the same signals in the DSP's time, and a PC
// slowed by a sanitizer on a loaded machine still takes every 0.1 s buffer
// before the next (at a quarter, a thread-sanitized run once missed one).
class RondelRecordingSlowed : public RondelRecording {
  protected:
    RondelRecordingSlowed() : RondelRecording("0.1") {}
};

TEST_F(RondelRecordingSlowed, WholeRecordingAsCsvWavAndSessionGivesBackTheSamples) {
    ASSERT_TRUE(service_.started());
    const mode_t saved = ::umask(002);
    Record(
        "Channel 0 = \"SINE\"\nChannel 1 = \"SQUARE\"\nChannel 2 = \"TRIANGLE\"\n"
        "SamplingRate = 1000\nChBufPts = 100\nBlocks = 2\nDisplayData = OFF\n"
        "OutputFileMode = SEQUENTIAL\nOutputSeqStart = 0x10\n",
        3);
    ::umask(saved);
    const std::vector<std::string> files = DataFiles();
    ASSERT_GE(files.size(), 3u);
    EXPECT_EQ(files[0], "00000010.OUT");
    for (const std::string& f : files) {
        EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms(0664))
            << f << ": readable by the lab group, as the umask allows";
    }
    const std::vector<int16_t> recorded = Samples(files);
    const size_t rows = recorded.size() / 3;
    ASSERT_EQ(rows, files.size() * 200);
    std::string error;
    const auto header = ParseHeader(ReadText("RONDEL.HDR"), &error);
    ASSERT_TRUE(header) << error;

    // CSV: every sample, times on across the files.
    ProgramRun run = Export({"RONDEL.HDR", "all.csv"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(Has(run.output, "gap")) << run.output;
    size_t csv_rows = 0;
    EXPECT_EQ(CsvSamples(ReadText("all.csv"), &csv_rows), recorded);
    EXPECT_EQ(csv_rows, rows);
    char last_time[32];
    std::snprintf(last_time, sizeof last_time, "\n%.6f,",
                  static_cast<double>(rows - 1) / header->sampling_rate);
    EXPECT_TRUE(Has(ReadText("all.csv"), last_time)) << last_time;

    // WAV: the joined data files are its samples; the board model's reader
    // agrees on the shape.
    run = Export({"RONDEL.HDR", "all.wav"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string wav = ReadText("all.wav");
    const auto parsed =
        adboard::WavFile::Parse(std::vector<uint8_t>(wav.begin(), wav.end()), &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->channels(), 3);
    EXPECT_EQ(parsed->frames(), rows);
    EXPECT_EQ(parsed->sample_rate(), static_cast<uint32_t>(std::lround(header->sampling_rate)));
    std::vector<int16_t> wav_samples(recorded.size());
    ASSERT_EQ(wav.size(), 44 + recorded.size() * 2);
    std::memcpy(wav_samples.data(), wav.data() + 44, recorded.size() * 2);
    EXPECT_EQ(wav_samples, recorded);

    // Session file, as sigrok-cli reads it.
    run = Export({"RONDEL.HDR", "all.sr"});
    ASSERT_EQ(run.status, 0) << run.output;
    if (!testing::HaveSigrokCli()) {
        GTEST_SKIP() << "sigrok-cli is not installed (Debian: sigrok-cli): all.sr not read back";
    }
    const auto table = testing::ReadWithSigrokCli("all.sr", &error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->channels, (std::vector<std::string>{"00 SINE", "01 SQUARE", "02 TRIANGLE"}));
    EXPECT_EQ(Hertz(table->samplerate), std::lround(header->sampling_rate)) << table->samplerate;
    ASSERT_EQ(table->columns.size(), 3u);
    for (size_t c = 0; c < 3; ++c) {
        ASSERT_EQ(table->columns[c].size(), rows) << c;
        for (size_t r = 0; r < rows; ++r) {
            ASSERT_EQ(table->columns[c][r], recorded[r * 3 + c]) << "channel " << c << " row " << r;
        }
    }
}

TEST_F(RondelRecording, TimeNamedFilesFollowOneAnotherAndAMissingOneIsAGap) {
    ASSERT_TRUE(service_.started());
    // Two seconds a file, so that each has a second of its own.
    Record(
        "Channel 5 = \"A\"\nSamplingRate = 500\nChBufPts = 1000\nBlocks = 1\n"
        "DisplayData = OFF\nOutputFileMode = TIME\n",
        3);
    const std::vector<std::string> files = DataFiles();
    ASSERT_GE(files.size(), 3u);
    // Consecutive files are named a file's length apart (give or take the
    // names' one-second step) only while the model keeps up with the clock;
    // a sanitizer build may not, and then the files really are further apart.
    bool kept_time = true;
    for (size_t i = 1; i < files.size(); ++i) {
        const unsigned long apart = std::stoul(files[i].substr(0, 8), nullptr, 16) -
                                    std::stoul(files[i - 1].substr(0, 8), nullptr, 16);
        if (apart > 3) kept_time = false;
    }
    ProgramRun run = Export({"RONDEL.HDR", "all.csv"});
    ASSERT_EQ(run.status, 0) << run.output;
    if (kept_time) {
        EXPECT_FALSE(Has(run.output, "gap")) << run.output;
    }
    size_t rows = 0;
    EXPECT_EQ(CsvSamples(ReadText("all.csv"), &rows), Samples(files));

    fs::remove(files[1]);
    run = Export({"RONDEL.HDR", "some.csv"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "s missing between " + files[0] + " and " + files[2]))
        << run.output;
}

}  // namespace
}  // namespace talvor::rondel
