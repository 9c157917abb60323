// The real scope program on an X server (Xvfb) against talvord with the
// modelled boards: it starts recording by itself, and a screenshot of the
// screen shows traces in the plot area.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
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
                  dir.path().string() +
                  "\"\nOutputFileMode = SEQUENTIAL\n"
                  "Blocks = 1\nChannel 0 = \"SINE\"\nChannel 1 = \"SQUARE\"\nChannel 2 = \"TRI\"\n"
                  "Channel 3 = \"DC\"\nSamplingRate = 1000\nChBufPts = 200\nDisplayNbits = 10\n"
                  "DisplayAutoDC = ON\nDisplayColor = GREEN\nOverflow = OFF\n");
    Child scope({SCOPE_PATH, dir / "run.ini"}, dir / "scope.log",
                {display, "TALVOR_DEVICE_DIR=" + driver.device_dir(), "QT_QPA_PLATFORM=xcb"});
    // Recording: data files appear; a few buffers give the traces length.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "00000004.OUT"); }, 60s))
        << testing::ReadText(dir / "scope.log");
    Child grab({SCREEN_GRAB_PATH, dir / "screen.png"}, dir / "grab.log", {display});
    ASSERT_EQ(grab.Wait(60s), 0) << testing::ReadText(dir / "grab.log");
    scope.Stop();

    QImage shot(QString::fromStdString(dir / "screen.png"));
    ASSERT_FALSE(shot.isNull());
    // Green traces on black: count the trace colour in the middle of the
    // screen, where the plot area is.
    int trace_pixels = 0;
    for (int y = 40; y < shot.height() / 2; ++y) {
        for (int x = shot.width() / 4; x < shot.width() / 2; ++x) {
            trace_pixels += shot.pixel(x, y) == qRgb(0, 255, 0);
        }
    }
    EXPECT_GT(trace_pixels, 100) << "the plot area looks blank";
    if (const char* keep = std::getenv("SCOPE_SCREENSHOT")) {
        fs::copy_file(dir / "screen.png", keep, fs::copy_options::overwrite_existing);
    }
}

}  // namespace
}  // namespace talvor::scope
