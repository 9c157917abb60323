// scope at the board's maximum aggregate rate with 64 channels shown:
// frames drawn per second, the time to draw one and buffers lost, beside
// the rate at which the modelled board delivers buffers to a reader that
// does nothing else (measured first, in the same run, against the same
// service); first with the plain view, then with every added view open
// (axes and grid, measurements, spectrum, cursors, trigger mark).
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
#include "scope/gui/view_options.h"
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

// Frames drawn: counts the window's incremental drawings, each timed with
// its painting on the widget (where the overlays are drawn).
class CountingFrame : public ZelkanScopeFrame {
  public:
    using ZelkanScopeFrame::ZelkanScopeFrame;
    void DrawNewData() override {
        const auto start = Clock::now();
        ZelkanScopeFrame::DrawNewData();
        plot().repaint();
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

    struct Phase {
        double frames_per_second = 0;
        double handled_per_second = 0;
        double frame_ms = 0;
        int overflows = 0;
        int64_t handled = 0;
        double arrived = 0;
    };
    // scope with its window drawing all 64 traces, with the given views.
    const auto run_phase = [&](const ViewOptions& views) {
        CountingFrame frame(app);
        frame.SetViews(views, false);
        frame.resize(1280, 1000);
        frame.show();
        ui.overflows = 0;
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
        Phase phase;
        QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            phase.handled = handled_in_earlier_runs + frame.cycle().buffers();
            restart.stop();
            frame.Stop();  // the window refuses to close while recording
            application.quit();
        });
        application.exec();
        phase.frames_per_second = frame.frames / elapsed;
        phase.handled_per_second = phase.handled / elapsed;
        phase.frame_ms =
            frame.frames > 0
                ? std::chrono::duration<double, std::milli>(frame.drawing).count() / frame.frames
                : 0.0;
        phase.overflows = ui.overflows;
        phase.arrived = taken / seconds * elapsed;
        frame.SetViews(ViewOptions{}, false);
        return phase;
    };
    const auto report = [&](const char* name, const Phase& p) {
        std::printf(
            "%-28s %8.2f frames/s, %8.2f buffers/s handled, one frame %6.2f ms, "
            "%d overflows (%lld handled of about %.0f arriving)\n",
            name, p.frames_per_second, p.handled_per_second, p.frame_ms, p.overflows,
            static_cast<long long>(p.handled), p.arrived);
    };
    const Phase plain = run_phase(ViewOptions{});
    report("scope, plain view:", plain);
    // Each added view alone, then all of them.
    const struct {
        const char* name;
        bool ViewChoice::*member;
    } alone[] = {{"  axes and grid only:", &ViewChoice::axes},
                 {"  measurements only:", &ViewChoice::measurements},
                 {"  spectrum only:", &ViewChoice::spectrum},
                 {"  cursors only:", &ViewChoice::cursors}};
    for (const auto& a : alone) {
        ViewOptions one;
        one.views.*a.member = true;
        report(a.name, run_phase(one));
    }
    ViewOptions every;
    every.views = {true, true, true, true, true};
    const Phase views = run_phase(every);
    report("scope, every added view:", views);
    std::printf("a buffer lasts %.2f ms; the added views cost %.2f ms a frame\n",
                1000.0 / buffer_rate, views.frame_ms - plain.frame_ms);
    // Met: no buffer lost with every view open, and every buffer drawn
    // within its own time. An overflow means scope fell two buffers behind;
    // the shortfall against arrivals also counts the wait after Run.
    const bool met = views.overflows == 0 && views.frame_ms < 1000.0 / buffer_rate;
    std::printf(
        "verdict: %s (target: no overflows and a frame within a buffer's time with every "
        "view open)\n",
        met ? "met" : "NOT met");
    return 0;
}
