// A signal that ends varnel while it waits for a breakpoint: the DSP is
// halted and the program's code put back before the console acts on it.
#include <pthread.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <thread>

#include "monitor/monitor.h"
#include "monitor/tests/monitor_fixture.h"
#include "talvor.h"

namespace talvor::monitor::testing {
namespace {

// Stands in for the terminal console's handler, which only notes the signal.
volatile sig_atomic_t delivered = 0;
void note_signal(int number) {
    delivered = number;
}

// What the board looked like when the console acted on the signal.
struct BoardAtExit {
    std::array<uint32_t, 3> words{};
    int pcr = 0;
};
struct Exited {};

// Acts on a noted signal where the terminal console does (when it looks
// for keys): it records the board, then ends the program (here by throwing).
class SignalledConsole : public console::MemoryConsole {
  public:
    using MemoryConsole::MemoryConsole;
    bool key_pending() override {
        exit_if_signalled();
        return MemoryConsole::key_pending();
    }
    int get_key() override {
        exit_if_signalled();
        return MemoryConsole::get_key();
    }
    BoardAtExit board;

  private:
    void exit_if_signalled() {
        if (delivered == 0) return;
        TALVOR_Get(0x500, board.words.data(), 12);
        board.pcr = TALVOR_Pcr();
        throw Exited{};
    }
};

bool handler_is(int number, void (*handler)(int)) {
    struct sigaction current {};
    sigaction(number, nullptr, &current);
    return current.sa_handler == handler;
}

using InterruptTest = MonitorTest;

TEST_F(InterruptTest, ASignalWhileWaitingForABreakpointHaltsAndRestoresFirst) {
    put_words(0, {0xA0000000, 0});  // goto 0, forever: the breakpoint is never reached
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        put_words(0x500, {0x11111111, 0x22222222, 0x33333333});
        struct sigaction noting {
        }, previous{};
        noting.sa_handler = note_signal;
        sigemptyset(&noting.sa_mask);
        ASSERT_EQ(sigaction(number, &noting, &previous), 0);
        delivered = 0;
        // Signalled once the run is under way: the monitor has taken the
        // signal over, or (if it never does) after a while anyway.
        std::thread sender([number] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (handler_is(number, note_signal) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(getpid(), number);
        });
        SignalledConsole signalled(cmd("g 500"));
        bool exited = false;
        try {
            run_monitor(signalled, {});
        } catch (const Exited&) {
            exited = true;
        }
        sender.join();
        EXPECT_TRUE(handler_is(number, note_signal)) << "the console's handler is back";
        sigaction(number, &previous, nullptr);
        EXPECT_TRUE(exited) << "the console's own handler got the signal";
        EXPECT_EQ(signalled.board.words[0], 0x11111111u) << "the planted words are put back";
        EXPECT_EQ(signalled.board.words[1], 0x22222222u);
        EXPECT_EQ(signalled.board.words[2], 0x33333333u);
        EXPECT_EQ(signalled.board.pcr & 1, 0) << "the DSP is halted";
        TALVOR_Halt();
    }
}

}  // namespace
}  // namespace talvor::monitor::testing
