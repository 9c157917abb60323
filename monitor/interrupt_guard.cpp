#include "monitor/interrupt_guard.h"

namespace talvor::monitor {
namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// A signal handler has no object to reach; one guard is active at a time.
volatile std::sig_atomic_t caught_signal = 0;

void on_signal(int number) {
    if (caught_signal == 0) caught_signal = number;
}

}  // namespace

InterruptGuard::InterruptGuard() {
    caught_signal = 0;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // Board requests in progress finish rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

InterruptGuard::~InterruptGuard() {
    release();
}

int InterruptGuard::caught() const {
    return caught_signal;
}

void InterruptGuard::release() {
    if (released_) return;
    released_ = true;
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    const int number = caught_signal;
    caught_signal = 0;
    if (number != 0) std::raise(number);
}

}  // namespace talvor::monitor
