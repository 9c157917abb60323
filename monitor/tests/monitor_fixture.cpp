/*
 * Runs the monitor through run_monitor on an in-memory console fed a key script, then lets tests
 * look up the screens that console captured. SetUp builds on the driver fixture's own setup: it
 * makes a private temporary directory and initialises the board library. TearDown removes that
 * directory before the driver fixture tears down. Each call to run makes a fresh console, so every
 * screen lookup sees only the latest run. Source and data files go into dir_, while put_words and
 * get_word reach board memory directly through TALVOR_Put and TALVOR_Get.
 */
#include "monitor/tests/monitor_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "monitor/monitor.h"
#include "talvor.h"

namespace talvor::monitor::testing {

void MonitorTest::SetUp() {
    DriverTest::SetUp();
    // mkdtemp rewrites the trailing XXXXXX in place, so pattern itself becomes the directory's
    // name; a failed ASSERT returns from SetUp at once.
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ASSERT_EQ(TALVOR_Init(), 1);
}

void MonitorTest::TearDown() {
    std::error_code ignored;
    // The error_code overload keeps TearDown from throwing when the directory is missing or cannot
    // be removed.
    std::filesystem::remove_all(dir_, ignored);
    DriverTest::TearDown();
}

int MonitorTest::run(const std::vector<std::string>& arguments, const std::string& keys) {
    // Replacing the console drops the previous run's snapshots and printed text.
    console_ = std::make_unique<console::MemoryConsole>(keys);
    return run_monitor(*console_, arguments);
}

const console::Screen& MonitorTest::last_screen() const {
    // A static empty screen gives callers a valid reference after the non-fatal failure, so the
    // test keeps running and reports every mismatch.
    static const console::Screen empty;
    if (!console_ || console_->snapshots().empty()) {
        ADD_FAILURE() << "varnel never waited for a key";
        return empty;
    }
    return console_->snapshots().back();
}

const console::Screen& MonitorTest::screen_with(int row, const std::string& text) const {
    static const console::Screen empty;
    // Both a missing console and no matching snapshot end in the same failure, which quotes the
    // last screen's row for comparison.
    const console::Screen* screen = console_ ? console_->snapshot_with(row, text) : nullptr;
    if (!screen) {
        ADD_FAILURE() << "no screen showed \"" << text << "\" on row " << row << "; last row: \""
                      << last_screen().text(row) << "\"";
        return empty;
    }
    return *screen;
}

const console::Screen& MonitorTest::first_screen_with(int row, const std::string& text) const {
    if (console_) {
        // Scans in capture order and returns the earliest match; screen_with is reached only when
        // nothing matches, and it is what reports the failure.
        for (const auto& screen : console_->snapshots()) {
            if (screen.text(row).find(text) != std::string::npos) return screen;
        }
    }
    return screen_with(row, text);
}

std::string MonitorTest::write_file(const std::string& name, const std::string& content) const {
    std::string path = dir_ + "/" + name;
    // The temporary stream is flushed and closed at the end of this statement, and write errors go
    // unreported.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string MonitorTest::assemble(const std::string& name, const std::string& source) const {
    write_file(name + ".dsp", source);
    // For name "prog" this runs quillon /s on prog.dsp inside dir_ with output in prog.log, and it
    // returns dir_/prog, to which callers append ".dso" or ".dss".
    std::string command =
        "cd '" + dir_ + "' && '" QUILLON_PATH "' /s " + name + ".dsp > " + name + ".log 2>&1";
    int status = std::system(command.c_str());
    // On failure the log goes into a non-fatal failure and the path is still returned.
    if (status != 0) {
        std::ifstream log(dir_ + "/" + name + ".log");
        std::string text((std::istreambuf_iterator<char>(log)), {});
        ADD_FAILURE() << "quillon failed on " << name << ":\n" << text;
    }
    return dir_ + "/" + name;
}

void MonitorTest::put_words(uint32_t address, const std::vector<uint32_t>& words) const {
    // The length is in bytes, so three words give 12.
    ASSERT_EQ(TALVOR_Put(words.data(), address, static_cast<int>(words.size() * 4)), 1);
}

uint32_t MonitorTest::get_word(uint32_t address) const {
    uint32_t word = 0;
    // If the read fails the word stays 0 and the failure does not stop the test.
    EXPECT_EQ(TALVOR_Get(address, &word, 4), 1);
    return word;
}

}  // namespace talvor::monitor::testing
