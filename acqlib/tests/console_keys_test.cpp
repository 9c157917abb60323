// Console keys from a pipe (scripts) and from a pseudo-terminal (raw mode
// set, and put back when the program exits or is ended by a signal).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "zelkan.h"

namespace {

// Standard input replaced by a pipe for one test.
class PipedStdin : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = dup(STDIN_FILENO);
        ASSERT_EQ(pipe(fds_), 0);
        dup2(fds_[0], STDIN_FILENO);
        close(fds_[0]);
    }
    void TearDown() override {
        if (fds_[1] >= 0) close(fds_[1]);
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    void feed(const std::string& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void end_input() {
        close(fds_[1]);
        fds_[1] = -1;
    }
    int saved_ = -1;
    int fds_[2] = {-1, -1};
};

TEST_F(PipedStdin, CheckWithNoKeyReturnsAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetKeyCheck(), -1);
    EXPECT_EQ(GetKey(0), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(PipedStdin, BytesAreKeysAndCarriageReturnPrintsANewLine) {
    feed("q\r\x03");
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetKeyCheck(), 'q');
    EXPECT_EQ(GetKeyWait(), 13);
    EXPECT_EQ(GetKey(1), 3);
    EXPECT_EQ(GetKeyCheck(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
}

TEST_F(PipedStdin, EndOfInputReadsAsNoKeyEvenWhenWaiting) {
    feed("x");
    end_input();
    EXPECT_EQ(GetKeyWait(), 'x');
    EXPECT_EQ(GetKeyWait(), -1);
    EXPECT_EQ(GetKeyCheck(), -1);
}

// A child process with a pseudo-terminal as its console.
struct TerminalChild {
    pid_t pid = -1;
    int master = -1;
    int slave = -1;
    int report = -1;  // the child writes the keys it got here
};

// The child reads one key without waiting, then waits for two, reports them
// and then either exits or waits to be ended by a signal.
TerminalChild start_child(bool wait_for_signal) {
    TerminalChild child;
    EXPECT_EQ(openpty(&child.master, &child.slave, nullptr, nullptr, nullptr), 0);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    child.pid = fork();
    if (child.pid == 0) {
        close(fds[0]);
        dup2(child.slave, STDIN_FILENO);
        const int first = GetKeyCheck();
        const int second = GetKeyWait();
        const int third = GetKeyWait();
        const unsigned char keys[3] = {static_cast<unsigned char>(first & 0xFF),
                                       static_cast<unsigned char>(second),
                                       static_cast<unsigned char>(third)};
        [[maybe_unused]] ssize_t ignored = write(fds[1], keys, 3);
        if (wait_for_signal) pause();
        std::exit(0);  // runs the exit hooks, unlike _exit
    }
    close(fds[1]);
    child.report = fds[0];
    return child;
}

bool raw(int fd) {
    termios settings{};
    tcgetattr(fd, &settings);
    return (settings.c_lflag & (ICANON | ECHO)) == 0;
}

bool wait_until_raw(int fd, bool wanted) {
    for (int i = 0; i < 2000; ++i) {
        if (raw(fd) == wanted) return true;
        usleep(1000);
    }
    return false;
}

TEST(TerminalKeys, RawWhileReadingAndRestoredAtExitAndOnSignals) {
    for (bool by_signal : {false, true}) {
        TerminalChild child = start_child(by_signal);
        ASSERT_TRUE(wait_until_raw(child.slave, true)) << "raw mode never set";
        termios settings{};
        tcgetattr(child.slave, &settings);
        EXPECT_EQ(settings.c_lflag & ECHO, 0u);
        // Keys typed while the program waits (signal keys off then).
        for (int i = 0; i < 2000 && (settings.c_lflag & ISIG) != 0; ++i) {
            usleep(1000);
            tcgetattr(child.slave, &settings);
        }
        ASSERT_EQ(settings.c_lflag & ISIG, 0u);
        // Enter arrives as a carriage return, the way console programs expect,
        // and Ctrl+C while a program waits for a key is the key 3.
        ASSERT_EQ(write(child.master, "\r\x03", 2), 2);
        unsigned char keys[3] = {0, 0, 0};
        ASSERT_EQ(read(child.report, keys, 3), 3);
        EXPECT_EQ(keys[0], 0xFF);  // -1: no key was waiting
        EXPECT_EQ(keys[1], 13);
        EXPECT_EQ(keys[2], 3);
        if (by_signal) kill(child.pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
        if (by_signal) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGTERM);
        } else {
            EXPECT_TRUE(WIFEXITED(status));
        }
        EXPECT_FALSE(raw(child.slave)) << (by_signal ? "after SIGTERM" : "after exit");
        close(child.master);
        close(child.slave);
        close(child.report);
    }
}

}  // namespace
