#pragma once
// Runs every processor of a board in a thread of its own. A thread executes
// slices of instructions with the board lock held; a waiting host request
// ends the slice within a few microseconds of work and is served by the
// thread itself from the board's mailbox (or, when the host waits for the
// lock, let in). Simulated
// time follows the wall clock (times a speed factor) or runs unpaced; a
// halted processor waits without using the CPU, and so does one whose
// program spins waiting for the host or a device, once a short watch for
// the host's next request has passed.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "board/host_interface.h"

namespace talvor::board {

struct Pacing {
    bool paced = true;   // false: as fast as the host allows
    double speed = 1.0;  // paced: simulated seconds per wall-clock second
};

class DspThreads {
  public:
    DspThreads(HostInterface& board, Pacing pacing);
    ~DspThreads();  // stops and joins the threads
    DspThreads(const DspThreads&) = delete;
    DspThreads& operator=(const DspThreads&) = delete;

  private:
    void Loop(int index);
    template <typename Woken>
    bool WatchForHost(HostInterface::DspLock& lock, Woken woken);

    HostInterface& board_;
    Pacing pacing_;
    std::atomic<bool> stopping_{false};
    // One thread of the board watches for the host at a time.
    std::atomic<bool> watching_{false};
    // Stops left that are not watched after a descheduled watch; any
    // thread, under the board lock.
    int skip_watches_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace talvor::board
