// The acquisition cycle without a board (SystemStatus OFF: a buffer is
// always ready) and with overruns scripted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>

#include "scope/app/acquisition_cycle.h"
#include "scope/app/zelkan_scope_app.h"
#include "scope/tests/recording_ui.h"

namespace talvor::scope {
namespace {

namespace fs = std::filesystem;
using testing::RecordingUi;
using testing::TempDir;
using testing::WriteText;

// A CycleHost that records calls instead of drawing. StartTimer stores the interval and returns
// timer_available, so a test can refuse the timer. `draws` and `titles` count the cycle's
// DrawNewData and UpdateTitle calls.
class RecordingHost : public CycleHost {
  public:
    bool StartTimer(int interval_ms) override {
        interval = interval_ms;
        timer_on = timer_available;
        return timer_available;
    }
    void StopTimer() override { timer_on = false; }
    void DrawNewData() override { ++draws; }
    void UpdateTitle() override { ++titles; }
    bool timer_available = true;
    bool timer_on = false;
    int interval = 0;
    int draws = 0;
    int titles = 0;
};

// Overruns on the calls named in `overruns` (1 = the first CheckOverflow).
class OverrunningApp : public ZelkanScopeApp {
  public:
    using ZelkanScopeApp::ZelkanScopeApp;
    // Counts every call and returns 1 (an overrun) only on the call whose number equals
    // overrun_at. The default of -1 never matches, so there are no overruns until a test sets it.
    int CheckOverflow() override {
        ++checks;
        return overrun_at == checks ? 1 : 0;
    }
    int checks = 0;
    int overrun_at = -1;
};

class ScopeCycle : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TALVOR_SCOPE_LOCK_DIR", dir_.path().c_str(), 1);
        // One channel of 10 points, one block per file and sequential names: each handled buffer
        // writes exactly one .OUT file, which DataFiles counts.
        WriteText(dir_ / "run.ini", "SystemStatus = OFF\nOutputDirectory = \"" +
                                        dir_.path().string() +
                                        "\"\nChannel 0 = \"A\"\nChBufPts = 10\n"
                                        "OutputFileMode = SEQUENTIAL\nBlocks = 1\n");
        ASSERT_TRUE(app_.Start({dir_ / "run.ini"}));
    }
    // Counts only .OUT data files, not run.ini or any header written beside them.
    int DataFiles() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir_.path())) {
            n += e.path().extension() == ".OUT";
        }
        return n;
    }

    TempDir dir_;
    RecordingUi ui_;
    OverrunningApp app_{ui_};
    RecordingHost host_;
    // Members are built in declaration order, and cycle_ holds app_ and host_. Those two must
    // therefore be declared above it.
    AcquisitionCycle cycle_{app_, host_};
};

TEST_F(ScopeCycle, TimerIntervalIsAQuarterOfABuffer) {
    // With no usable rate (0 or 0.0001 Hz), the interval is 20 ms.
    EXPECT_EQ(AcquisitionCycle::TimerIntervalMs(128, 0.0f), 20);
    EXPECT_EQ(AcquisitionCycle::TimerIntervalMs(128, 0.0001f), 20);
    // 128 points at 98.64 Hz last about 1297.7 ms; a quarter is 324.4, kept as 324.
    EXPECT_EQ(AcquisitionCycle::TimerIntervalMs(128, 98.64f), 324);
    // 100 points at 1000 Hz last 100 ms, so a quarter is 25.
    EXPECT_EQ(AcquisitionCycle::TimerIntervalMs(100, 1000.0f), 25);
    // A quarter of 0.01 ms still gives 1 ms, the smallest interval expected here.
    EXPECT_EQ(AcquisitionCycle::TimerIntervalMs(1, 100000.0f), 1);
}

TEST_F(ScopeCycle, RunTicksAndStop) {
    cycle_.Stop();  // stopped: nothing happens
    EXPECT_EQ(host_.titles, 0);
    ASSERT_TRUE(cycle_.Run());
    EXPECT_TRUE(app_.running);
    EXPECT_TRUE(host_.timer_on);
    EXPECT_NE(app_.WindowTitle().find(" - Running (Ctrl+S to stop)"), std::string::npos);
    // SystemStatus OFF makes every Tick find a buffer ready. Five ticks therefore handle five
    // buffers, write five one-block files and draw five times.
    for (int k = 0; k < 5; ++k) cycle_.Tick();
    EXPECT_EQ(cycle_.buffers(), 5);
    EXPECT_EQ(DataFiles(), 5);
    EXPECT_EQ(host_.draws, 5);
    // Four blocks per trace: five buffers leave the index at 1.
    EXPECT_EQ(app_.block_index(), 1);
    cycle_.Stop();
    EXPECT_FALSE(app_.running);
    EXPECT_FALSE(host_.timer_on);
    EXPECT_TRUE(ui_.messages.empty()) << ui_.All();
}

TEST_F(ScopeCycle, WithoutPlottingBuffersAreStillWritten) {
    // Set before Run: the tick still writes each buffer but never calls DrawNewData.
    app_.settings().display_data = 0;
    ASSERT_TRUE(cycle_.Run());
    cycle_.Tick();
    cycle_.Tick();
    EXPECT_EQ(DataFiles(), 2);
    EXPECT_EQ(host_.draws, 0);
}

// Each case makes a different check of a single tick overrun. The message names the point reached,
// and only overruns after the write leave that buffer's file.
TEST_F(ScopeCycle, OverrunMessagesStopTheRunAndRunGoesOnAfterwards) {
    struct Case {
        int overrun_at;  // which check of the first tick
        const char* message;
        int files;
    };
    const Case cases[] = {
        {1, "A/D Overflow occurred.", 0},
        {2, "A/D Overflow occurred after write.", 1},
        {3, "A/D Overflow occurred after draw.", 1},
    };
    // Files are never removed between cases, so the expected count accumulates: 0, then 1, then 2.
    int files = 0;
    for (const Case& c : cases) {
        ui_.messages.clear();
        // Run must succeed again after the previous case's overrun stopped the run.
        ASSERT_TRUE(cycle_.Run()) << c.message;
        // Resetting the count makes overrun_at number the checks of this tick alone.
        app_.checks = 0;
        app_.overrun_at = c.overrun_at;
        cycle_.Tick();
        files += c.files;
        EXPECT_FALSE(app_.running) << c.message;
        EXPECT_FALSE(host_.timer_on) << c.message;
        EXPECT_EQ(DataFiles(), files) << c.message;
        ASSERT_EQ(ui_.messages.size(), 1u) << c.message;
        // The case's text must appear between a blank line and a newline, inside a longer message.
        EXPECT_NE(ui_.messages[0].find(std::string("\n\n") + c.message + "\n"), std::string::npos)
            << ui_.messages[0];
    }
}

TEST_F(ScopeCycle, NoTimerMeansNoRun) {
    host_.timer_available = false;
    // StartTimer returning false makes Run fail, leaves running false and produces exactly one
    // message.
    EXPECT_FALSE(cycle_.Run());
    EXPECT_FALSE(app_.running);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0], "Not enough timers.  Close some other apps.");
}

// A threshold hit scripted at one sample of one buffer (SystemStatus OFF
// leaves the board buffer as it is, so nothing else hits).
class ScriptedHitApp : public ZelkanScopeApp {
  public:
    using ZelkanScopeApp::ZelkanScopeApp;
    // Incrementing before delegating lets SampleOutside see the 1-based number of the buffer being
    // processed.
    int ProcessBuffer() override {
        ++processed;
        return ZelkanScopeApp::ProcessBuffer();
    }
    // Reports a hit only for row hit_row of buffer hit_buffer, ignoring the two limits. No other
    // sample can trigger.
    int SampleOutside(int64_t index, int32_t, int32_t) const override {
        return processed == hit_buffer && index == hit_row ? 1 : 0;
    }
    int processed = 0;
    int hit_buffer = 3;
    int hit_row = 4;
};

TEST(ScopeSingleShot, StopsWhenTheTriggeredFileIsCompleteAndKeepsTheMark) {
    TempDir dir;
    ::setenv("TALVOR_SCOPE_LOCK_DIR", dir.path().c_str(), 1);
    // 10 points per block, two blocks per file and threshold triggering on channel 0 only.
    WriteText(dir / "run.ini", "SystemStatus = OFF\nOutputDirectory = \"" + dir.path().string() +
                                   "\"\nChannel 0 = \"A\" Trigger = ON\nChBufPts = 10\n"
                                   "OutputFileMode = SEQUENTIAL\nBlocks = 2\n"
                                   "TriggerType = THRESHOLD\nTriggerFilesToSave = 5\n");
    // Both modes share the directory; the removal at the end of each pass keeps their data files
    // apart.
    for (const bool single_shot : {true, false}) {
        SCOPED_TRACE(single_shot ? "single shot" : "running on");
        // Each pass builds a fresh UI, app, host and cycle, with the host created before the cycle
        // that holds it.
        RecordingUi ui;
        ScriptedHitApp app(ui);
        ASSERT_TRUE(app.Start({dir / "run.ini"}));
        RecordingHost host;
        AcquisitionCycle cycle(app, host);
        cycle.single_shot = single_shot;
        ASSERT_TRUE(cycle.Run());
        // The `app.running` condition ends the loop early once a single shot has stopped the run.
        for (int tick = 0; tick < 6 && app.running; ++tick) cycle.Tick();
        // The hit in the third buffer (block 2, row 4) is marked there; the
        // file of blocks 3 and 4 ends a single shot.
        EXPECT_EQ(app.trigger_hits(), 1);
        // The mark is block 2 × 10 points + row 4 = 24.
        EXPECT_EQ(app.trigger_mark(), 2 * 10 + 4);
        // A single shot stops after the fourth buffer completes the file; running on reaches the
        // loop's limit of six.
        EXPECT_EQ(cycle.buffers(), single_shot ? 4 : 6);
        EXPECT_EQ(app.running, !single_shot);
        EXPECT_EQ(cycle.stopped_by_single_shot(), single_shot);
        if (!single_shot) {
            // The seventh buffer fills block 2 again: the mark is gone.
            cycle.Tick();
            EXPECT_EQ(app.trigger_mark(), -1);
            cycle.Stop();
            EXPECT_FALSE(cycle.stopped_by_single_shot());
        }
        // Run again starts without a mark.
        ASSERT_TRUE(cycle.Run());
        // Run clears both the mark and the hit count left by the previous run.
        EXPECT_EQ(app.trigger_mark(), -1);
        EXPECT_EQ(app.trigger_hits(), 0);
        cycle.Stop();
        // Removing the data files means the next pass starts with none from this one.
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().extension() == ".OUT") fs::remove(e.path());
    }
}

}  // namespace
}  // namespace talvor::scope
