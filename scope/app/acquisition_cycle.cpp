/*
 * Drives an acquisition on ScopeApp's board hooks and the host's timer. Run prepares the board,
 * the buffers and the run state, then starts the board and the timer. Each Tick handles at most
 * one ready buffer: fetch, process, trigger test, data-file write, then drawing. Stop halts the
 * board and the timer. The constructor hands Stop to ScopeApp through stop_acquisition, so
 * ShowError can end a run. The running flag lives in ScopeApp and guards Run, Stop and Tick
 * against repeats.
 */
#include "scope/app/acquisition_cycle.h"

namespace talvor::scope {

AcquisitionCycle::AcquisitionCycle(ScopeApp& app, CycleHost& host) : app_(app), host_(host) {
    app_.stop_acquisition = [this] { Stop(); };
}

AcquisitionCycle::~AcquisitionCycle() {
    Stop();
    // Cleared so that a ShowError after this object is gone does not call into a destroyed cycle.
    app_.stop_acquisition = nullptr;
}

int AcquisitionCycle::TimerIntervalMs(int32_t ch_buf_pts, float sampling_rate) {
    // The negated test also catches NaN, which compares false against everything.
    if (!(sampling_rate > 0.0001f)) return 20;
    // Example: 1000 points per channel at 10000 Hz gives 1000*1000/(10000*4) = 25 ms, so four
    // ticks fall within one buffer's time.
    const double interval = ch_buf_pts * 1000.0 / (static_cast<double>(sampling_rate) * 4.0);
    // A timer of 0 ms would spin; the window timer's own floor is 1 ms.
    return interval < 1.0 ? 1 : static_cast<int>(interval);
}

bool AcquisitionCycle::Run() {
    if (app_.running) return true;
    if (!app_.InitBoard()) {
        app_.data_valid = false;
        app_.ShowError();
        return false;
    }
    if (!app_.PrepareBuffers()) return false;
    const GeneralSettings& s = app_.settings();
    interval_ms_ = TimerIntervalMs(s.ch_buf_pts, s.sampling_rate);
    app_.set_trigger_files_left(0);
    app_.reset_block_counter();
    app_.triggered = false;
    buffers_ = 0;
    stopped_by_single_shot_ = false;
    app_.ResetTriggerMark();
    app_.WriteHeaderFile();
    // The board starts before the timer. If no timer can be had, the board is stopped again so
    // that neither is left half running.
    app_.StartBoard();
    if (!host_.StartTimer(interval_ms_)) {
        app_.StopBoard();
        app_.ui().Message("Not enough timers.  Close some other apps.");
        return false;
    }
    app_.running = true;
    host_.UpdateTitle();
    return true;
}

void AcquisitionCycle::Stop() {
    if (!app_.running) return;
    app_.StopBoard();
    host_.StopTimer();
    app_.running = false;
    host_.UpdateTitle();
}

bool AcquisitionCycle::Overflowed(const char* message) {
    if (!app_.CheckOverflow()) return false;
    app_.set_message(message);
    app_.ShowError();
    return true;
}

void AcquisitionCycle::Tick() {
    if (!app_.running) return;
    // Overflow is checked before reading, after the write and after the draw, each time with its
    // own message. Any hit ends the tick, and ShowError also stops the run through the stop hook.
    if (Overflowed("A/D Overflow occurred.")) return;
    if (app_.ReadyBuffer() <= 0) return;
    app_.FetchBuffer();
    app_.ProcessBuffer();
    // The new buffer overwrites this block of the history, so a trigger mark held there would no
    // longer point at its hit.
    app_.ForgetTriggerMarkIn(app_.block_index());
    ++buffers_;
    if (app_.TriggerTest() == 1) {
        app_.triggered = true;
        if (!app_.WriteDataBlock()) {
            Stop();
            return;
        }
    } else {
        app_.triggered = false;
    }
    if (Overflowed("A/D Overflow occurred after write.")) return;
    const int32_t next = app_.block_index() + 1;
    // The block index wraps around the history: with 4 blocks per trace it runs 0, 1, 2, 3, 0.
    app_.set_block_index(next >= app_.limits().blocks_per_trace ? 0 : next);
    if (app_.settings().display_data) {
        host_.DrawNewData();
        host_.UpdateTitle();
    }
    if (Overflowed("A/D Overflow occurred after draw.")) return;
    // Single shot ends only after a hit, and only once the data file in progress is complete
    // (block_counter back to 0). When no files are written, it ends at once.
    if (single_shot && app_.trigger_hits() > 0 &&
        (app_.settings().output_file_mode == kOutputNone || app_.block_counter() == 0)) {
        stopped_by_single_shot_ = true;
        Stop();
    }
}

}  // namespace talvor::scope
