#include "board/dsp_threads.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace talvor::board {
namespace {

using Clock = std::chrono::steady_clock;

// Instructions per slice: a quarter millisecond of simulated time when
// paced, so host polls see the DSP move in small steps. A waiting host
// ends a slice early (the core polls for it every kHostPollInterval
// instructions), so the slice length does not hold the host off.
constexpr double kSliceSeconds = 250e-6;
constexpr uint64_t kMaxSlice = 40000;
constexpr uint64_t kUnpacedSlice = 20000;
// Falling further behind the wall clock than this is given up, not caught
// up in a burst.
constexpr auto kMaxLag = std::chrono::milliseconds(20);
// How long a thread whose processor has just stopped stays awake for the
// host's next request before it sleeps. A host program that stops and
// starts the DSP call after call (the math library) then finds it awake:
// its requests are answered here at once and the next start needs no
// wake-up, where each wake-up of a sleeping thread costs tens of
// microseconds on a virtual machine.
constexpr auto kHostWatch = std::chrono::microseconds(300);
// A watch that finds this much time gone between two looks was descheduled;
// so many stops after it are not watched.
constexpr auto kDescheduled = std::chrono::microseconds(50);
constexpr int kWatchesSkipped = 16;
// Pauses between two looks of a watching thread, under a microsecond.
constexpr int kWatchPauses = 16;

}  // namespace

DspThreads::DspThreads(HostInterface& board, Pacing pacing) : board_(board), pacing_(pacing) {
    if (pacing_.speed <= 0) pacing_.paced = false;
    for (int i = 0; i < board_.processor_count(); ++i)
        threads_.emplace_back([this, i] { Loop(i); });
}

DspThreads::~DspThreads() {
    stopping_ = true;
    {
        // As a host request does, so that an unpaced thread lets us in.
        auto lock = board_.lock_for_host();
    }
    board_.dsp_wake().notify_all();
    for (std::thread& thread : threads_) thread.join();
}

// Stays awake serving the host's requests until woken() holds (true, the
// board held) or kHostWatch passes without a request (false, the board
// held). The board is held only for each look: a thread descheduled while
// it watches (a busy machine) must not keep the host from the board, and a
// look finds the board taken by someone else is simply skipped, so other
// processors' threads are never held up by it. The caller holds the board.
template <typename Woken>
bool DspThreads::WatchForHost(HostInterface::DspLock& lock, Woken woken) {
    // After a watch that was descheduled (a busy machine, where a sleeping
    // thread woken by the host runs sooner than a spinning one gets its CPU
    // back), the next few stops sleep at once.
    if (skip_watches_ > 0) {
        --skip_watches_;
        return false;
    }
    if (watching_.exchange(true, std::memory_order_acquire)) return false;
    auto last = Clock::now();
    auto end = last + kHostWatch;
    bool result = false;
    while (!stopping_) {
        // The board is held here.
        if (board_.host_waiting_count().load(std::memory_order_acquire) > 0) {
            const bool served_mailbox = board_.serve_mailbox();
            const bool served_client = board_.serve_client();
            if (served_mailbox || served_client) {
                last = Clock::now();
                end = last + kHostWatch;
            }
        }
        if (woken()) {
            result = true;
            break;
        }
        if (board_.host_waiting() || board_.dsp_waiting() > 0) break;
        lock.unlock();
        bool descheduled = false;
        do {
            for (int i = 0; i < kWatchPauses; ++i) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
            const auto now = Clock::now();
            descheduled = now - last > kDescheduled;
            last = now;
            if (descheduled || now >= end || stopping_) break;
        } while (!lock.try_lock());
        if (!lock.owns()) {
            lock.lock();
            if (descheduled) skip_watches_ = kWatchesSkipped;
            break;
        }
    }
    watching_.store(false, std::memory_order_release);
    return result;
}

void DspThreads::Loop(int index) {
    HostInterface::DspLock lock(board_);
    DspProcessor& dsp = board_.processor(index);
    DspCore& core = dsp.core();
    std::condition_variable_any& wake = board_.dsp_wake();

    const double seconds_per_cycle = kNanosecondsPerCycle * 1e-9 / pacing_.speed;
    const uint64_t slice =
        pacing_.paced ? std::clamp<uint64_t>(
                            static_cast<uint64_t>(kSliceSeconds / seconds_per_cycle), 1, kMaxSlice)
                      : kUnpacedSlice;
    Clock::time_point anchor_time = Clock::now();
    uint64_t anchor_cycle = core.cycle();
    uint64_t generation = dsp.start_generation;
    uint64_t seen_epoch = board_.host_epoch();
    auto reanchor = [&] {
        anchor_time = Clock::now();
        anchor_cycle = core.cycle();
    };
    auto time_of = [&](uint64_t cycle) {
        return anchor_time +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                   static_cast<double>(cycle - anchor_cycle) * seconds_per_cycle));
    };
    auto cycle_of = [&](Clock::time_point t) {
        return anchor_cycle +
               static_cast<uint64_t>(std::chrono::duration<double>(t - anchor_time).count() /
                                     seconds_per_cycle);
    };

    // Set while this processor has just run or served the host: its next
    // stop is watched for the host's next request before it sleeps.
    bool active = false;
    while (!stopping_) {
        if (!dsp.running()) {
            auto started = [&] {
                board_.serve_mailbox();
                return stopping_ || dsp.running();
            };
            if (std::exchange(active, false) && WatchForHost(lock, started)) continue;
            wake.wait(lock, started);
            continue;
        }
        active = true;
        if (dsp.start_generation != generation) {
            generation = dsp.start_generation;
            reanchor();
        }
        if (board_.host_epoch() != seen_epoch) {
            seen_epoch = board_.host_epoch();
            core.ForgetSpin();
        }

        RunRequest request;
        request.max_instructions = slice;
        // A waiting host ends the slice within a poll interval.
        request.host_waiting = &board_.host_waiting_count();
        // A PIR write ends the run so that it is published at once: a host
        // reading the published PIR sees it when the chip would show it.
        request.stop_on_pir_write = true;
        const StopReason reason = core.Run(request);
        if (reason == StopReason::kPirWrite) board_.program_wrote_pir();
        // A host request in the mailbox is served here, with the board still
        // held: no hand-over, and this thread keeps its CPU. What it did (a
        // halt, a restart, a write the program waits for) is looked at again
        // from the top, as after any host request; other processors' threads
        // still get the board in turn.
        // Both are served, whatever the first found.
        const bool served_mailbox = board_.serve_mailbox();
        const bool served_client = board_.serve_client();
        const bool served = served_mailbox || served_client;

        if (reason == StopReason::kIdle && !served) {
            // Nothing inside the DSP can change: sleep until the host writes,
            // the processor is stopped or restarted, or the device's next event.
            // That event is the first after the program was last seen waiting:
            // one in the few cycles before the run ended is already due, and
            // sleeping to the one after it would lose it.
            const uint64_t next = core.serial().NextEvent(core.idle_cycle());
            if (next != kNoEvent && next <= core.cycle()) {
                core.ForgetSpin();
                continue;
            }
            auto woken = [&] {
                board_.serve_mailbox();
                return stopping_ || board_.host_epoch() != seen_epoch || !dsp.running() ||
                       dsp.start_generation != generation;
            };
            if (next == kNoEvent) {
                // Only the host can move the program on: watch for it a while.
                if (!WatchForHost(lock, woken)) wake.wait(lock, woken);
            } else if (!pacing_.paced) {
                core.SkipTo(next);
            } else {
                wake.wait_until(lock, time_of(next), woken);
            }
            if (pacing_.paced && dsp.start_generation == generation) {
                // Simulated time kept pace while the program waited, but never
                // past the device's event: a late wake-up must not skip it.
                uint64_t target = cycle_of(Clock::now());
                if (next != kNoEvent) target = std::min(target, next);
                if (target > core.cycle()) core.SkipTo(target);
            }
            core.ForgetSpin();
            continue;
        }

        if (pacing_.paced && !served) {
            const Clock::time_point due = time_of(core.cycle());
            const Clock::time_point now = Clock::now();
            if (due > now) {
                wake.wait_until(lock, due, [&] {
                    board_.serve_mailbox();
                    return stopping_ || !dsp.running() || dsp.start_generation != generation;
                });
            } else if (now - due > kMaxLag) {
                reanchor();
            }
        }
        const int processors_waiting = board_.dsp_waiting();
        if (board_.host_waiting() || processors_waiting > 0) {
            // Let a waiting host request, or another processor's thread, in
            // before the next slice: a thread that never sleeps (unpaced, or
            // behind the clock) would otherwise keep the board from the others.
            board_.serve_mailbox();
            board_.dsp_stepping_aside(true);
            lock.unlock();
            while (!stopping_ &&
                   (board_.host_waiting() ||
                    (processors_waiting > 0 && board_.dsp_waiting() >= processors_waiting))) {
                std::this_thread::yield();
            }
            lock.lock();
            board_.dsp_stepping_aside(false);
        }
    }
}

}  // namespace talvor::board
