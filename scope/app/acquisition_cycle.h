#pragma once
// Run, Stop and the timer tick of an acquisition, over the board hooks of
// the application. The window supplies the timer and the drawing.

#include <cstdint>

#include "scope/app/scope_app.h"

namespace talvor::scope {

// What the cycle needs from the window.
class CycleHost {
  public:
    virtual ~CycleHost() = default;
    // Starts the periodic tick; false when no timer could be made.
    virtual bool StartTimer(int interval_ms) = 0;
    virtual void StopTimer() = 0;
    // Draws the newest data onto the plot (incrementally).
    virtual void DrawNewData() = 0;
    virtual void UpdateTitle() = 0;
};

class AcquisitionCycle {
  public:
    AcquisitionCycle(ScopeApp& app, CycleHost& host);
    ~AcquisitionCycle();
    AcquisitionCycle(const AcquisitionCycle&) = delete;
    AcquisitionCycle& operator=(const AcquisitionCycle&) = delete;

    // About four ticks per buffer; 20 ms when the rate is not known.
    static int TimerIntervalMs(int32_t ch_buf_pts, float sampling_rate);

    // Starts acquiring; false (with the error shown) when it could not.
    // Also the way to go on after an overflow stopped the run.
    bool Run();
    // Stops a running acquisition; nothing when stopped.
    void Stop();
    // One timer tick: handle at most one ready buffer.
    void Tick();

    bool running() const { return app_.running; }
    // Buffers handled since Run.
    int64_t buffers() const { return buffers_; }
    int interval_ms() const { return interval_ms_; }

    // Single shot: after the first trigger hit, stop once the data file
    // holding it is complete (at once when no files are written), so the
    // history keeps what came before the trigger.
    bool single_shot = false;
    // True when the last run ended that way.
    bool stopped_by_single_shot() const { return stopped_by_single_shot_; }

  private:
    bool Overflowed(const char* message);

    ScopeApp& app_;
    CycleHost& host_;
    int interval_ms_ = 20;
    int64_t buffers_ = 0;
    bool stopped_by_single_shot_ = false;
};

}  // namespace talvor::scope
