#pragma once
// Holds back SIGINT, SIGTERM and SIGHUP while the monitor has code planted
// in the program and the DSP running, so that the board can be put right
// before the program ends. Whoever handled the signals before (the
// terminal console gives the terminal back and exits) gets the signal once
// the guard is released.
#include <csignal>

namespace talvor::monitor {

class InterruptGuard {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // The signal caught since the guard was set up, or 0.
    int caught() const;
    // Puts the previous handlers back and delivers the caught signal to them.
    void release();

  private:
    struct sigaction previous_[3]{};
    bool released_ = false;
};

}  // namespace talvor::monitor
