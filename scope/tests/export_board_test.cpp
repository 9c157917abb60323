// A scope recording on talvord's modelled boards, exported whole by
// rondel-export to CSV, WAV and a sigrok session file (read back by
// sigrok-cli): every recorded sample comes back. scope's data files are as
// readable as the umask allows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "acqlib/tests/service_process.h"
#include "rondel/export/export_program.h"
#include "rondel/tests/sigrok_cli.h"
#include "scope/app/acquisition_cycle.h"
#include "scope/app/zelkan_scope_app.h"
#include "scope/tests/recording_ui.h"
#include "scope/tests/ticking_host.h"

namespace talvor::scope {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ReadText;
using testing::RecordingUi;
using testing::TempDir;
using testing::TickingHost;
using testing::WriteText;

// The result of one export run: `status` stays -1 until RunExport sets it, and `out` and `err`
// hold the captured streams.
struct Exported {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs rondel::RunExport in-process with string streams, so a test can check its status and read
// its output.
Exported RunExport(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    Exported e;
    e.status = rondel::RunExport(args, out, err, false);
    e.out = out.str();
    e.err = err.str();
    return e;
}

TEST(ScopeRecordingExport, WholeRecordingGivesBackEverySample) {
    TempDir dir;
    ::setenv("TALVOR_SCOPE_LOCK_DIR", dir.path().c_str(), 1);
    zelkan::testing::ServiceProcess service({"--speed", "1"});
    ASSERT_TRUE(service.started());
    RecordingUi ui;
    ZelkanScopeApp app(ui);
    TickingHost host;
    AcquisitionCycle cycle(app, host);

    // The umask is set before the app creates any data file: 0666 masked by 027 gives the 0640
    // checked below. It is restored once the run has stopped.
    const mode_t saved = ::umask(027);
    WriteText(dir / "run.ini", "OutputDirectory = \"" + dir.path().string() +
                                   "\"\nChannel 0 = \"SINE\"\nChannel 1 = \"SQUARE\"\n"
                                   "SamplingRate = 1000\nChBufPts = 100\nOverflow = OFF\n"
                                   "OutputFileMode = SEQUENTIAL\nBlocks = 2\n");
    ASSERT_TRUE(app.Start({dir / "run.ini"}));
    ASSERT_TRUE(cycle.Run()) << ui.All();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // With two blocks per file, six buffers fill exactly three files, 00000000 to 00000002.
    while (app.running && cycle.buffers() < 6 && std::chrono::steady_clock::now() < deadline) {
        cycle.Tick();
        std::this_thread::sleep_for(host.interval);
    }
    cycle.Stop();
    ::umask(saved);
    ASSERT_EQ(cycle.buffers(), 6) << ui.All();

    const std::vector<std::string> files = {"00000000.OUT", "00000001.OUT", "00000002.OUT"};
    std::string raw;
    for (const std::string& f : files) {
        raw += ReadText(dir / f);
        EXPECT_EQ(fs::status(dir / f).permissions() & fs::perms::all, fs::perms(0640))
            << f << ": 0666 less the umask";
    }
    // Three files × 200 samples per channel (100 points × 2 blocks) × 2 channels × 2 bytes = 2400
    // bytes.
    ASSERT_EQ(raw.size(), 3u * 200 * 2 * 2);
    std::vector<int16_t> recorded(raw.size() / 2);
    // `recorded` keeps the files' interleaved order: channel 0 then channel 1 for each row.
    std::memcpy(recorded.data(), raw.data(), raw.size());
    const std::string header = dir / "SCOPE.HDR";

    // CSV of the header alone: every data file beside it, in order.
    Exported e = RunExport({header, dir / "all.csv"});
    ASSERT_EQ(e.status, 0) << e.err;
    // The three sequential files follow on from each other, so the export must not report a gap.
    EXPECT_EQ(e.err.find("gap"), std::string::npos) << e.err;
    std::istringstream csv(ReadText(dir / "all.csv"));
    std::string line;
    // The first CSV line names the time column, then each channel by number and name.
    std::getline(csv, line);
    EXPECT_EQ(line, "time_s,00 SINE,01 SQUARE");
    std::vector<int16_t> from_csv;
    // The time field of each row is dropped. The remaining fields are appended in column order,
    // which rebuilds the same interleaving as `recorded`.
    while (std::getline(csv, line)) {
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, field, ',');
        while (std::getline(fields, field, ','))
            from_csv.push_back(static_cast<int16_t>(std::stoi(field)));
    }
    EXPECT_EQ(from_csv, recorded);

    // WAV: the samples as they are in the data files.
    e = RunExport({header, dir / "all.wav"});
    ASSERT_EQ(e.status, 0) << e.err;
    // A canonical WAV header is 44 bytes, so everything after it must be the raw file bytes
    // unchanged.
    EXPECT_EQ(ReadText(dir / "all.wav").substr(44), raw);

    // A session file, read back by sigrok-cli.
    e = RunExport({header, dir / "all.sr"});
    ASSERT_EQ(e.status, 0) << e.err;
    // Skipping here still leaves the CSV and WAV checks above counted as run.
    if (!rondel::testing::HaveSigrokCli()) {
        GTEST_SKIP() << "sigrok-cli is not installed (Debian: sigrok-cli): all.sr not read back";
    }
    std::string error;
    const auto table = rondel::testing::ReadWithSigrokCli(dir / "all.sr", &error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->channels, (std::vector<std::string>{"00 SINE", "01 SQUARE"}));
    ASSERT_EQ(table->columns.size(), 2u);
    // Rows interleave two channels, so row r of channel c is recorded[2r + c]; for example, row 3
    // of channel 1 is recorded[7].
    for (size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(table->columns[c].size(), recorded.size() / 2);
        for (size_t r = 0; r < recorded.size() / 2; ++r) {
            ASSERT_EQ(table->columns[c][r], recorded[2 * r + c]) << "channel " << c << " row " << r;
        }
    }
}

}  // namespace
}  // namespace talvor::scope
