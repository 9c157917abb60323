// scope at the board's maximum aggregate rate with 64 channels shown:
// frames drawn per second and buffers lost, beside the rate at which the
// modelled board delivers buffers to a reader that does nothing else
// (measured first, in the same run, against the same service).
//
// Usage: scope_bench [SECONDS]   (default 5 per phase)
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "scope/app/zelkan_scope_app.h"
#include "scope/gui/plot_widget.h"
#include "scope/gui/zelkan_scope_frame.h"
#include "testsupport/driver_process.h"
#include "zelkan.h"

namespace {

using namespace talvor::scope;
using Clock = std::chrono::steady_clock;

class CountingUi : public UserInterface {
  public:
    void Message(const std::string& text) override {
        if (text.find("Overflow") != std::string::npos)
            ++overflows;
        else
            std::fprintf(stderr, "message: %s\n", text.c_str());
    }
    bool AskOkCancel(const std::string&) override { return true; }
    bool AskYesNo(const std::string&) override { return false; }
    std::optional<std::string> OpenSettingsFile() override { return std::nullopt; }
    std::optional<std::string> SaveSettingsFile() override { return std::nullopt; }
    int overflows = 0;
};

// Frames drawn: counts the window's incremental drawings.
class CountingFrame : public ZelkanScopeFrame {
  public:
    using ZelkanScopeFrame::ZelkanScopeFrame;
    void DrawNewData() override {
        const auto start = Clock::now();
        ZelkanScopeFrame::DrawNewData();
        drawing += Clock::now() - start;
        ++frames;
    }
    int64_t frames = 0;
    Clock::duration drawing{};
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    if (argc > 1 && std::string(argv[1]) == "--help") {
        std::printf("usage: scope_bench [SECONDS]\n");
        return 0;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    talvor::testing::DriverProcess driver({"--speed", "1"}, false);
    ::setenv("TALVOR_DEVICE_DIR", driver.device_dir().c_str(), 1);
    QApplication application(argc, argv);

    CountingUi ui;
    ZelkanScopeApp app(ui);
    std::string channels;
    for (int c = 0; c < 64; ++c) channels += "Channel " + std::to_string(c) + " = \"CH\"\n";
    const std::string ini = driver.device_dir() + "/bench.ini";
    FILE* f = std::fopen(ini.c_str(), "w");
    std::fprintf(f,
                 "%sForbidMultiple = OFF\nSamplingRate = 2170.14\nChBufPts = 128\n"
                 "DisplayNtraces = 64\nDisplayAutoDC = ON\n",
                 channels.c_str());
    std::fclose(f);
    if (!app.Start({ini})) return 1;
    const double buffer_rate = app.settings().sampling_rate / app.settings().ch_buf_pts;
    std::printf(
        "64 channels at %.2f samples/s each (%.0f aggregate), %d points a buffer: "
        "the board completes %.2f buffers/s\n",
        app.settings().sampling_rate, app.settings().sampling_rate * 64, app.settings().ch_buf_pts,
        buffer_rate);

    // Baseline: a reader that only takes buffers.
    int64_t taken = 0;
    {
        if (!app.InitBoard() || !app.PrepareBuffers()) return 1;
        app.StartBoard();
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (app.ReadyBuffer() > 0) {
                app.FetchBuffer();
                ++taken;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        app.StopBoard();
    }
    std::printf("baseline  (reader only):     %8.2f buffers/s arriving\n", taken / seconds);

    // scope with its window drawing all 64 traces.
    CountingFrame frame(app);
    frame.resize(1280, 1000);
    frame.show();
    frame.Run();
    const auto start = Clock::now();
    QTimer restart;
    // An overflow stops the run; go on as a user would, by running again.
    int64_t handled_in_earlier_runs = 0;
    QObject::connect(&restart, &QTimer::timeout, [&] {
        if (app.running) return;
        handled_in_earlier_runs += frame.cycle().buffers();
        frame.Run();
    });
    restart.start(50);
    double elapsed = 0;
    int64_t handled = 0;
    int64_t frames = 0;
    QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        handled = handled_in_earlier_runs + frame.cycle().buffers();
        frames = frame.frames;
        restart.stop();
        frame.Stop();  // the window refuses to close while recording
        application.quit();
    });
    application.exec();
    const double arrived = taken / seconds * elapsed;
    std::printf(
        "scope     (64 traces drawn): %8.2f frames/s, %8.2f buffers/s handled, "
        "%d overflows\n",
        frames / elapsed, handled / elapsed, ui.overflows);
    std::printf(
        "drawing one frame of 64 traces: %.2f ms (a buffer lasts %.2f ms)\n",
        frame.frames > 0
            ? std::chrono::duration<double, std::milli>(frame.drawing).count() / frame.frames
            : 0.0,
        1000.0 / buffer_rate);
    // The board overwrites a buffer only when scope falls two behind, which
    // is what an overflow reports; the shortfall also counts the wait for the
    // first buffer after Run.
    std::printf("buffers lost: %d overflows; %lld handled of about %.0f arriving in %.1f s\n",
                ui.overflows, static_cast<long long>(handled), arrived, elapsed);
    return 0;
}
