#pragma once
// The console on a terminal through ncurses. The terminal is given back as
// it was on every way out: end_screen, normal exit, an uncaught exception,
// and SIGINT, SIGTERM and SIGHUP (noticed through a self-pipe while waiting
// for keys; the handler itself only writes one byte).
#include <chrono>
#include <deque>
#include <string>

#include "platform/console/console.h"

namespace talvor::console {

class TerminalConsole : public Console {
  public:
    TerminalConsole();
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void begin_screen() override;
    void end_screen() override;
    void present() override;
    int get_key() override;
    bool key_pending() override;
    void print(std::string_view text) override;
    int plain_key() override;

  private:
    void read_keys(bool wait);
    void handle_signal_if_any();
    bool too_small() const;
    void show_too_small();
    void paint_changes();

    std::deque<char> pending_;
    Screen shown_;
    bool shown_valid_ = false;
    bool active_ = false;
    bool resize_asked_ = false;
    bool utf8_ = false;
    bool bright_colours_ = false;
    std::chrono::steady_clock::time_point last_present_{};
};

}  // namespace talvor::console
