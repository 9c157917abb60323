// The real scope program against talvord with the modelled boards: on an X
// server (Xvfb), recording by itself, the screenshot showing each channel's
// trace with its shape and extent; and its picture from the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "scope/tests/recording_ui.h"
#include "testsupport/driver_process.h"

namespace talvor::scope {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using testing::WriteText;

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// A child process with its output in `log`; killed and reaped on
// destruction.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::string& log,
          const std::vector<std::string>& env = {}) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Child() { Stop(); }
    // Exit status, or -1 when still running after `timeout`.
    int Wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (Wait(5s) == -1 && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    bool running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

template <typename F>
bool WaitUntil(F condition, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// What a user checks on the screen: four traces on the GREEN scheme
// (green on black, grey baselines) for the model's channels 0 to 3 at a
// shift of 2 (DisplayNbits 14), so their amplitude of 200 counts is 50
// pixels: the 5 Hz sine and triangle spanning their baseline by 50 above
// and below, the square's two levels 100 pixels apart, and the DC channel's
// flat line on its baseline one spacing below the triangle's. Empty when
// the picture shows that.
std::string CheckFourTraces(const QImage& shot) {
    const QRgb green = qRgb(0, 255, 0);
    const QRgb grey = qRgb(128, 128, 128);
    constexpr int kSwing = 200 >> 2;
    const auto count_in_row = [&](int y, QRgb colour) {
        int n = 0;
        for (int x = 0; x < shot.width(); ++x) n += shot.pixel(x, y) == colour;
        return n;
    };
    // Baselines: long grey rows (the DC trace may hide its own).
    std::vector<int> baselines;
    for (int y = 0; y < shot.height(); ++y)
        if (count_in_row(y, grey) >= 300) baselines.push_back(y);
    if (baselines.size() < 3)
        return "found " + std::to_string(baselines.size()) + " baselines, expected 3 or 4";
    const int spacing = baselines[1] - baselines[0];
    if (spacing < 2 * kSwing + 6 || baselines[2] - baselines[1] != spacing)
        return "baselines at " + std::to_string(baselines[0]) + ", " +
               std::to_string(baselines[1]) + ", " + std::to_string(baselines[2]);
    // The DC trace: one green row, one spacing below the third baseline.
    const int dc = baselines[2] + spacing;
    int x0 = -1;
    int run = 0;
    for (int x = 0; x < shot.width(); ++x) {
        if (shot.pixel(x, dc) == green) {
            if (x0 < 0) x0 = x;
            ++run;
        } else if (x0 >= 0) {
            break;
        }
    }
    if (run < 500)
        return "DC line " + std::to_string(run) + " pixels long at y " + std::to_string(dc);
    for (int y = dc - spacing / 2; y < dc + spacing / 2; ++y) {
        if (y == dc) continue;
        for (int x = x0; x < x0 + run; ++x)
            if (shot.pixel(x, y) == green)
                return "DC trace leaves its line at y " + std::to_string(y);
    }
    // Sine, square, triangle: in every column of the trace, within their
    // band, reaching 50 pixels either side of the baseline.
    const char* names[] = {"sine", "square", "triangle"};
    for (int k = 0; k < 3; ++k) {
        const int b = baselines[k];
        int top = b;
        int bottom = b;
        int columns = 0;
        std::vector<int> per_row(spacing + 1, 0);
        for (int x = x0; x < x0 + run; ++x) {
            bool any = false;
            for (int y = b - spacing / 2; y <= b + spacing / 2; ++y) {
                if (shot.pixel(x, y) != green) continue;
                any = true;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                ++per_row[y - (b - spacing / 2)];
            }
            columns += any;
        }
        const std::string name = names[k];
        if (columns < run * 95 / 100)
            return name + " drawn in " + std::to_string(columns) + " of " + std::to_string(run) +
                   " columns";
        if (std::abs(b - top - kSwing) > 3 || std::abs(bottom - b - kSwing) > 3)
            return name + " spans " + std::to_string(b - top) + " up and " +
                   std::to_string(bottom - b) + " down, expected " + std::to_string(kSwing);
        if (k == 1) {
            // Two levels: long green rows at the top and the bottom.
            const int high = per_row[top - (b - spacing / 2)];
            const int low = per_row[bottom - (b - spacing / 2)];
            if (high < run / 4 || low < run / 4)
                return "square levels " + std::to_string(high) + " and " + std::to_string(low) +
                       " pixels long";
        } else {
            // A sine or triangle sweeps through: no level holds a quarter.
            for (int n : per_row)
                if (n > run / 4) return name + " has a flat level of " + std::to_string(n);
        }
    }
    return {};
}

const char kFourChannels[] =
    "Channel 0 = \"SINE\"\nChannel 1 = \"SQUARE\"\nChannel 2 = \"TRI\"\n"
    "Channel 3 = \"DC\"\nSamplingRate = 1000\nChBufPts = 200\nDisplayNbits = 14\n"
    "DisplayAutoDC = ON\nDisplayColor = GREEN\nOverflow = OFF\n";

TEST(ScopeOnXvfb, RecordsAndDrawsTraces) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    TempDir dir;
    // Xvfb picks a free display and writes its number to the file.
    const std::string display_file = dir / "display";
    Child xvfb({"sh", "-c",
                "exec Xvfb -displayfd 3 -screen 0 1024x700x24 -nolisten tcp 3>" + display_file},
               dir / "xvfb.log");
    ASSERT_TRUE(WaitUntil(
        [&] { return testing::ReadText(display_file).find('\n') != std::string::npos; }, 30s))
        << testing::ReadText(dir / "xvfb.log");
    std::string number = testing::ReadText(display_file);
    number.erase(number.find('\n'));
    const std::string display = "DISPLAY=:" + number;

    talvor::testing::DriverProcess driver({"--speed", "1"}, false);
    WriteText(dir / "run.ini",
              "Title = \"xvfb\"\nKeypressToRun = OFF\nForbidMultiple = OFF\n"
              "OutputDirectory = \"" +
                  dir.path().string() + "\"\nOutputFileMode = SEQUENTIAL\nBlocks = 1\n" +
                  kFourChannels);
    Child scope({SCOPE_PATH, dir / "run.ini"}, dir / "scope.log",
                {display, "TALVOR_DEVICE_DIR=" + driver.device_dir(), "QT_QPA_PLATFORM=xcb",
                 "XDG_CONFIG_HOME=" + std::string(dir / "config")});
    // Recording: data files appear; five buffers fill the history.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "00000004.OUT"); }, 60s))
        << testing::ReadText(dir / "scope.log");
    Child grab({SCREEN_GRAB_PATH, dir / "screen.png"}, dir / "grab.log", {display});
    ASSERT_EQ(grab.Wait(60s), 0) << testing::ReadText(dir / "grab.log");
    scope.Stop();

    QImage shot(QString::fromStdString(dir / "screen.png"));
    ASSERT_FALSE(shot.isNull());
    if (const char* keep = std::getenv("SCOPE_SCREENSHOT")) {
        fs::copy_file(dir / "screen.png", keep, fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(CheckFourTraces(shot), "");
}

// The picture from the command line, on the offscreen platform: written,
// exit status 0, the traces as on the screen and the spectrum below them.
TEST(ScopePicture, FromTheCommandLine) {
    TempDir dir;
    talvor::testing::DriverProcess driver({"--speed", "1"}, false);
    WriteText(dir / "run.ini", std::string("ForbidMultiple = OFF\n") + kFourChannels);
    const std::string picture = dir / "view.png";
    Child scope({SCOPE_PATH, dir / "run.ini", "--picture", picture, "--views", "axes,spectrum",
                 "--seconds", "5"},
                dir / "scope.log",
                {"TALVOR_DEVICE_DIR=" + driver.device_dir(), "QT_QPA_PLATFORM=offscreen",
                 "XDG_CONFIG_HOME=" + std::string(dir / "config")});
    ASSERT_EQ(scope.Wait(60s), 0) << testing::ReadText(dir / "scope.log");
    QImage shot(QString::fromStdString(picture));
    ASSERT_FALSE(shot.isNull());
    if (const char* keep = std::getenv("SCOPE_PICTURE")) {
        fs::copy_file(picture, keep, fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(CheckFourTraces(shot), "");
    // The spectrum's yellow line in the lower part.
    int yellow = 0;
    for (int y = shot.height() * 2 / 3; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) yellow += shot.pixel(x, y) == qRgb(255, 255, 0);
    EXPECT_GT(yellow, 300);
    // Wrong options: a message and status 1, no picture.
    Child wrong({SCOPE_PATH, dir / "run.ini", "--picture", dir / "no.png", "--views", "grids"},
                dir / "wrong.log", {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(wrong.Wait(30s), 1);
    EXPECT_NE(testing::ReadText(dir / "wrong.log").find("unknown view 'grids'"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "no.png"));
}

}  // namespace
}  // namespace talvor::scope
