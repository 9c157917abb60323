// The real varnel in a real terminal (tmux at 80 x 50) against a running
// talvord: typed keys in, the terminal's text out. Skipped without tmux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "talvor.h"
#include "testsupport/driver_process.h"

namespace {

// Collects the command's whole standard output until end of file; if popen fails the result is
// empty, and the exit status is ignored.
std::string shell_output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

bool have_tmux() {
    // Asks the shell whether tmux is on the PATH.
    return std::system("command -v tmux > /dev/null 2>&1") == 0;
}

std::string shell_quoted(const std::string& text) {
    // Single quotes make the shell pass spaces and $ through unchanged.
    return "'" + text + "'";
}

class TerminalSession {
  public:
    TerminalSession(const std::string& command, int columns, int rows)
        : socket_("varnel-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
        // No user configuration and a detached session named varnel, sized exactly columns × rows,
        // run the command in the session's shell.
        std::system((tmux() + " -f /dev/null new-session -d -s varnel -x " +
                     std::to_string(columns) + " -y " + std::to_string(rows) + " " +
                     shell_quoted(command))
                        .c_str());
    }
    // Killing the server also ends the shell and its final sleep 600.
    ~TerminalSession() { std::system((tmux() + " kill-server > /dev/null 2>&1").c_str()); }

    std::string screen() const { return shell_output(tmux() + " capture-pane -p -t varnel"); }
    // With the colour escapes.
    std::string coloured_screen() const {
        // -e keeps the escape sequences, so a colour can be matched as text such as "46m".
        return shell_output(tmux() + " capture-pane -e -p -t varnel");
    }
    // Waits until the terminal shows the text (generous: the machine may be loaded).
    bool wait_for(const std::string& text) const {
        // Captures the pane afresh every 50 ms for up to 60 seconds.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string varnel_pid() const {
        // pane_pid is the shell; varnel is its child with that exact name; trailing newlines are
        // stripped from both, and an empty result means no such process.
        std::string shell = shell_output(tmux() + " display -p -t varnel '#{pane_pid}'");
        while (!shell.empty() && shell.back() == '\n') shell.pop_back();
        std::string pid = shell_output("pgrep -P " + shell + " -x varnel");
        while (!pid.empty() && pid.back() == '\n') pid.pop_back();
        return pid;
    }
    void type(const std::string& text) const {
        // -l sends the text as literal characters rather than as key names.
        std::system((tmux() + " send-keys -t varnel -l " + shell_quoted(text)).c_str());
    }
    void key(const std::string& name) const {
        // name is a tmux key name such as Enter, F5, Space or C-c.
        std::system((tmux() + " send-keys -t varnel " + name).c_str());
    }
    void command(const std::string& text) const {
        type(text);
        key("Enter");
    }

  private:
    std::string tmux() const { return "tmux -L " + socket_; }
    std::string socket_;
    static inline int count_ = 0;
};

class TerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body and TearDown's checks.
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
        // The service's device directory also serves as the working directory where the demo
        // program is assembled and varnel runs.
        driver_ =
            std::make_unique<talvor::testing::DriverProcess>(std::vector<std::string>{}, false);
        dir_ = driver_->device_dir();
        std::ofstream(dir_ + "/demo.dsp") << "long counter = 0;\n"
                                             "<100>\n"
                                             "main\n"
                                             "{\n"
                                             "    r1 = 0;\n"
                                             "    r2 = counter;\n"
                                             "loop_top:\n"
                                             "    r1++;\n"
                                             "    *r2 = r1;\n"
                                             "    goto loop_top;\n"
                                             "}\n";
        // quillon /s writes demo.dso and demo.dss for the tests to load.
        ASSERT_EQ(std::system(
                      ("cd " + shell_quoted(dir_) + " && " QUILLON_PATH " /s demo.dsp > /dev/null")
                          .c_str()),
                  0);
    }

    std::string varnel_command(const std::string& arguments) const {
        // The shell outlives a Ctrl+C so that it can print the exit status.
        // ncurses keeps some memory to the end by design: no leak report in
        // the sanitizer build (the in-memory tests cover the monitor's own).
        return "trap true INT; cd " + shell_quoted(dir_) +
               " && TALVOR_DEVICE_DIR=" + shell_quoted(dir_) +
               " LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 " VARNEL_PATH " " + arguments +
               "; echo VARNEL-EXIT=$?; sleep 600";
    }

    std::unique_ptr<talvor::testing::DriverProcess> driver_;
    std::string dir_;
};

TEST_F(TerminalTest, LoadLookStepRunToALabelReadRegistersQuit) {
    TerminalSession session(varnel_command("demo.dso demo.dss"), 80, 50);
    ASSERT_TRUE(session.wait_for("Unassemble memory")) << session.screen();
    EXPECT_TRUE(session.wait_for("     counter 000000: 00000000"));
    EXPECT_TRUE(session.wait_for("CAU(****) DAU(****) (0x000000)"));
    EXPECT_NE(session.screen().find("\u2592 \u25A0"), std::string::npos)
        << "prompt and cursor as their Unicode glyphs";
    // 46m is the escape for a cyan background, here on the row for address 4.
    EXPECT_NE(session.coloured_screen().find("46m             000004: 00000000  nop"),
              std::string::npos)
        << "unassemble lines on cyan:\n"
        << session.coloured_screen();

    session.command("u main");
    ASSERT_TRUE(session.wait_for("        main 000100: C0010000  r1e = 0x000000"))
        << session.screen();

    session.key("F5");
    // One step moves the pc from 0 to 4, and the flags now show as letters instead of asterisks.
    ASSERT_TRUE(session.wait_for("CAU(nzvc) DAU(nzvu) (0x000004)")) << session.screen();
    session.command("g loop_top");
    // main starts at 0x100, so after two one-word instructions loop_top is at 0x108.
    ASSERT_TRUE(session.wait_for("(0x000108)")) << session.screen();
    // A run to the stop address stops again at once; steps go on.
    session.command("s");
    // The step runs r1++, so the pc reaches 0x10C and r1 becomes 1.
    ASSERT_TRUE(session.wait_for("(0x00010C)")) << session.screen();
    EXPECT_TRUE(session.wait_for("r1 0x000001")) << session.screen();
    session.key("F5");
    // This step stores r1 through r2, so counter at data address 0 now reads 1.
    ASSERT_TRUE(session.wait_for("(0x000110)")) << session.screen();
    EXPECT_TRUE(session.wait_for("     counter 000000: 00000001")) << session.screen();

    session.command("zap");
    ASSERT_TRUE(session.wait_for("Unknown or illegal command ...")) << session.screen();
    // Space dismisses the error message, and F3 then quits with status 0.
    session.key("Space");
    session.key("F3");
    ASSERT_TRUE(session.wait_for("VARNEL-EXIT=0")) << session.screen();
    // The monitor's screen is gone once varnel ends.
    EXPECT_EQ(session.screen().find("Display memory"), std::string::npos)
        << "the terminal is given back as it was";
}

TEST_F(TerminalTest, TooSmallTerminalSaysSoAndStillQuits) {
    TerminalSession session(varnel_command(""), 80, 24);
    // The message gives both the size it needs and the size it found, and F3 still works there.
    ASSERT_TRUE(session.wait_for("needs a terminal of at least 80 x 50")) << session.screen();
    EXPECT_TRUE(session.wait_for("this one is 80 x 24"));
    session.key("F3");
    ASSERT_TRUE(session.wait_for("VARNEL-EXIT=0")) << session.screen();
}

TEST_F(TerminalTest, TerminatedVarnelGivesTheTerminalBack) {
    TerminalSession session(varnel_command("demo.dso") + "", 80, 50);
    ASSERT_TRUE(session.wait_for("Unassemble memory")) << session.screen();
    // varnel is the child of the pane's shell.
    std::string pid = session.varnel_pid();
    ASSERT_FALSE(pid.empty());
    std::system(("kill -TERM " + pid).c_str());
    // The shell reports 128 plus the signal number: 128 + 15 (SIGTERM) = 143.
    ASSERT_TRUE(session.wait_for("VARNEL-EXIT=143")) << session.screen();
    EXPECT_EQ(session.screen().find("Display memory"), std::string::npos);
}

TEST_F(TerminalTest, CtrlCGivesTheTerminalBack) {
    TerminalSession session(varnel_command("demo.dso"), 80, 50);
    ASSERT_TRUE(session.wait_for("Unassemble memory")) << session.screen();
    session.key("C-c");
    // 130 = 128 + 2, the status for SIGINT.
    ASSERT_TRUE(session.wait_for("VARNEL-EXIT=130")) << session.screen();
    EXPECT_EQ(session.screen().find("Display memory"), std::string::npos);
}

// Ended while it waits for a breakpoint that is never reached: the DSP is
// halted and the program's code is back when the terminal is given back.
TEST_F(TerminalTest, EndedWhileRunningToABreakpointLeavesTheProgramWhole) {
    // With this setting the test's own TALVOR_Open reaches the same talvord that varnel uses.
    setenv("TALVOR_DEVICE_DIR", dir_.c_str(), 1);
    const uint32_t marks[3] = {0x11111111, 0x22222222, 0x33333333};
    struct Case {
        const char* how;
        const char* exit;
    } cases[] = {{"Ctrl+C", "VARNEL-EXIT=130"}, {"SIGTERM", "VARNEL-EXIT=143"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_EQ(TALVOR_Open(), 1);
        // The three marker words at 0x200 lie past the program's endless loop, so a run to 200
        // never stops there; afterwards the words must read back unchanged.
        ASSERT_EQ(TALVOR_Put(marks, 0x200, 12), 1);
        // The board is closed while varnel runs and opened again only after varnel has exited.
        ASSERT_EQ(TALVOR_Close(), 1);
        TerminalSession session(varnel_command("demo.dso demo.dss"), 80, 50);
        ASSERT_TRUE(session.wait_for("Unassemble memory")) << session.screen();
        session.command("g 200");  // past the program's endless loop
        // Waiting: the busy block at the end of the command line shows.
        ASSERT_TRUE(session.wait_for("\u2588")) << session.screen();
        if (std::string(c.how) == "Ctrl+C") {
            session.key("C-c");
        } else {
            std::system(("kill -TERM " + session.varnel_pid()).c_str());
        }
        ASSERT_TRUE(session.wait_for(c.exit)) << session.screen();
        ASSERT_EQ(TALVOR_Open(), 1);
        uint32_t words[3] = {};
        EXPECT_EQ(TALVOR_Get(0x200, words, 12), 1);
        EXPECT_EQ(words[0], marks[0]) << "the breakpoint words are gone";
        EXPECT_EQ(words[1], marks[1]);
        EXPECT_EQ(words[2], marks[2]);
        // The test reads a low Pcr bit of 0 as halted.
        EXPECT_EQ(TALVOR_Pcr() & 1, 0) << "the DSP is halted";
        uint32_t before = 0, after = 0;
        // Two reads of counter 50 ms apart must match, so the loop has stopped, and the value must
        // not be 0, so the loop did run.
        TALVOR_Get(0, &before, 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        TALVOR_Get(0, &after, 4);
        EXPECT_EQ(before, after) << "the loop no longer counts";
        EXPECT_NE(after, 0u) << "it had run";
        TALVOR_Close();
    }
}

}  // namespace
