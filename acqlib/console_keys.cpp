// Console keys without echo. On a terminal the keys are read in raw mode,
// which is set on first use and put back when the process exits or is ended
// by a signal; otherwise standard input's bytes are the keys, so a script can
// drive a program.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "zelkan.h"

namespace {

constexpr int kNoKey = -1;
constexpr int kCarriageReturn = 13;
constexpr int kRestoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Library-wide terminal state: the settings to restore, and whether raw mode
// is on. Touched by the signal handler, hence volatile sig_atomic_t.
struct termios saved_settings;
volatile sig_atomic_t raw_active = 0;
volatile sig_atomic_t handlers_installed = 0;
bool exit_hook_installed = false;
struct sigaction previous_actions[sizeof kRestoredSignals / sizeof kRestoredSignals[0]];

void restore_terminal() {
    if (raw_active) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_settings);
        raw_active = 0;
    }
}

// Puts the terminal back, then lets the signal do what it did before the
// library took over (the default action, or the program's own handler).
void on_ending_signal(int signal_number) {
    restore_terminal();
    for (size_t i = 0; i < std::size(kRestoredSignals); ++i) {
        sigaction(kRestoredSignals[i], &previous_actions[i], nullptr);
    }
    handlers_installed = 0;
    raise(signal_number);
}

void install_restorers() {
    if (!exit_hook_installed) {
        exit_hook_installed = true;
        std::atexit(restore_terminal);
    }
    if (handlers_installed) return;
    for (size_t i = 0; i < std::size(kRestoredSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = on_ending_signal;
        sigemptyset(&action.sa_mask);
        sigaction(kRestoredSignals[i], &action, &previous_actions[i]);
    }
    handlers_installed = 1;
}

// Raw mode: one key at a time, no echo, carriage return kept as 13. Signal
// keys stay live, so Ctrl+C still interrupts a program that is busy.
void enter_raw_mode() {
    if (raw_active) return;
    if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) return;
    install_restorers();
    struct termios raw = saved_settings;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_iflag &= ~(ICRNL | INLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) raw_active = 1;
}

// While a program waits for a key, Ctrl+C is a key (code 3) as on the
// board's host console.
void set_signal_keys(bool live) {
    struct termios settings;
    if (!raw_active || tcgetattr(STDIN_FILENO, &settings) != 0) return;
    if (live) {
        settings.c_lflag |= ISIG;
    } else {
        settings.c_lflag &= ~ISIG;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

bool key_waiting() {
    struct pollfd input {
        STDIN_FILENO, POLLIN, 0
    };
    int ready;
    do {
        ready = poll(&input, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (input.revents & (POLLIN | POLLHUP)) != 0;
}

int read_key() {
    unsigned char byte;
    ssize_t got;
    do {
        got = read(STDIN_FILENO, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? byte : kNoKey;
}

}  // namespace

extern "C" {

int32_t GetKey(int32_t wait) {
    const bool terminal = isatty(STDIN_FILENO);
    if (terminal) enter_raw_mode();
    if (!wait && !key_waiting()) return kNoKey;
    if (terminal && wait) set_signal_keys(false);
    const int key = read_key();
    if (terminal && wait) set_signal_keys(true);
    if (key == kCarriageReturn) {
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
    return key;
}

int32_t GetKeyCheck(void) {
    return GetKey(0);
}

int32_t GetKeyWait(void) {
    return GetKey(1);
}

}  // extern "C"
