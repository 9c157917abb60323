// Start-up: arguments, fatal messages, the first screen and quitting.
#include "monitor/startup.h"

#include <cstdlib>

#include "monitor/tests/monitor_fixture.h"
#include "talvor.h"

namespace talvor::monitor::testing {
namespace {

using StartupTest = MonitorTest;

TEST_F(StartupTest, FirstScreenLayoutAndColours) {
    // Address 0 holds the word the unassemble window shows as "return" on row 7.
    put_words(0, {0x002E0000});
    ASSERT_EQ(run({}, ""), 0);
    // front() is the first captured screen, the one shown at start-up.
    const auto& s = console().snapshots().front();
    EXPECT_EQ(s.title, "KV VARNEL");
    EXPECT_EQ(s.text(0), std::string("Display memory") + std::string(66, ' '));
    EXPECT_EQ(s.at(0, 0).attribute, 7) << "memory window inactive";
    // A 13-column label field, the six-digit address, ": " and the eight-digit word make 29
    // columns; the 51 spaces bring the row to 80.
    EXPECT_EQ(s.text(1), "             000000: 002E0000" + std::string(51, ' '));
    EXPECT_EQ(s.at(1, 79).attribute, 0x87);
    EXPECT_EQ(s.text(6, 0, 17), "Unassemble memory");
    EXPECT_EQ(s.at(6, 0).attribute, 15) << "unassemble window active";
    EXPECT_EQ(s.text(7, 0, 31), "             000000: 002E0000  ");
    EXPECT_EQ(s.text(7, 31, 6), "return");
    EXPECT_EQ(s.at(7, 0).attribute, 0x7F) << "the stop address 0 is highlighted";
    EXPECT_EQ(s.at(8, 0).attribute, 0x3B);
    // Rows 7 to 37 are 31 lines, so the last address is 30 words past 0: 30 × 4 = 120 = 0x78.
    EXPECT_EQ(s.text(37, 13, 7), "000078:") << "31 rows end at row 37";
    // The heading is 9 + 38 + 33 = 80 columns; before any step the flags and registers show as
    // asterisks.
    EXPECT_EQ(s.text(38), "Registers" + std::string(38, ' ') + "CAU(****) DAU(****) (0x000000)   ");
    EXPECT_EQ(s.at(38, 0).attribute, 7);
    EXPECT_EQ(s.text(39), "         r1 0x******    r7 0x******   r13 0x******   r19 0x******" +
                              std::string(15, ' '));
    EXPECT_EQ(s.text(46, 0, 42), "      a0 ************* (0x********)      a");
    // The prompt is at column 0 and the cursor two columns on; the terminal test sees these same
    // characters as U+2592 and U+25A0.
    EXPECT_EQ(s.at(49, 0).character, 0xB1);
    EXPECT_EQ(s.at(49, 0).attribute, 15);
    EXPECT_EQ(s.at(49, 2).character, 0xFE);
    EXPECT_EQ(s.at(49, 2).attribute, 7);
    EXPECT_FALSE(s.cursor_visible);
}

TEST_F(StartupTest, QuitRestoresTheConsole) {
    // Quitting with q, with quit, or by reaching the script's end must each stop the screen and
    // leave a visible cursor, a blank first row and attribute 7.
    for (const std::string& keys : {cmd("q"), cmd("quit"), std::string()}) {
        SCOPED_TRACE(keys);
        ASSERT_EQ(run({}, keys), 0);
        EXPECT_FALSE(console().screen_started());
        const auto& screen = console_->screen();
        EXPECT_TRUE(screen.cursor_visible);
        EXPECT_EQ(screen.text(0), std::string(80, ' '));
        EXPECT_EQ(screen.at(49, 0).attribute, 7);
    }
    // "q x" is refused, so only the fixture's closing F3 ends the run, and the exit status is
    // still 0.
    EXPECT_EQ(run({}, cmd("q x")), 0);
    EXPECT_GE(console().keys_past_end(), 1) << "'q x' is illegal, F3 ended it";
}

TEST_F(StartupTest, FatalStartUpErrorsPrintMessageAndUsage) {
    std::string dso = assemble("prog", "<100> f { return; }");
    std::string other = assemble("other", "<200> g { return; }");
    std::string junk = write_file("junk.txt", "not a program\n");
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"/x"}, "Illegal command line option ..."},
        {{"/1x"}, "Illegal command line option ..."},
        {{"/"}, "Illegal command line option ..."},
        {{"/4"}, "Illegal PELMOR cpu number ..."},
        {{"/-1"}, "Illegal PELMOR cpu number ..."},
        {{"/nonexistent/prog.dso"}, "Illegal command line option ..."},
        {{dso + ".dso", dso + ".dss", other + ".dss"}, "Too many input files ..."},
        {{junk}, "Illegal input file ..."},
        {{dso + ".dso", other + ".dso"}, "Too many object files on command line ..."},
        {{dso + ".dss", other + ".dss"}, "Too many symbol table files on command line ..."},
    };
    // Each case exits with 1, prints "ERROR: ", the message and the usage text, and never starts
    // the screen; "/nonexistent/prog.dso" begins with '/' and names no file, so it is read as an
    // option.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run(c.arguments, ""), 1);
        EXPECT_EQ(console().printed(), std::string("ERROR: ") + c.message + "\n" + usage_text());
        EXPECT_FALSE(console().screen_started());
    }
}

TEST_F(StartupTest, NoBoardIsAWarningWithItsReasonThatWaitsForAKey) {
    // The fixture's device directory is saved here so that it can be put back after every case.
    const std::string real = std::getenv("TALVOR_DEVICE_DIR");
    const std::string absent = dir_ + "/no-service-here";
    // A service on a bus with no board behind it.
    talvor::testing::DriverProcess floating({"--backend", "floating"}, false);
    struct Case {
        std::string device_dir;
        std::vector<std::string> reason_says;
    } cases[] = {
        {absent, {"no service serves " + absent, "talvord --device-dir " + absent}},
        {floating.device_dir(), {"the service answers, but no board answered at BaseIo 0x280"}},
    };
    const std::string warning =
        "WARNING: Unable to intialize TALVOR board, any key continues ... \n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device_dir);
        talvor::testing::reset_board_control();
        setenv("TALVOR_DEVICE_DIR", c.device_dir.c_str(), 1);
        // "x" is the key that dismisses the warning, after which the script ends and the run exits
        // with 0.
        const int status = run({}, "x");
        talvor::testing::reset_board_control();
        // Restoring the variable lets the next case and the fixture's own teardown reach the
        // fixture's driver again.
        setenv("TALVOR_DEVICE_DIR", real.c_str(), 1);
        EXPECT_EQ(status, 0);
        const std::string printed = console().printed();
        ASSERT_EQ(printed.substr(0, warning.size()), warning);
        // The next line says why, and what to do about it.
        const std::string reason = printed.substr(warning.size());
        for (const auto& part : c.reason_says) {
            EXPECT_NE(reason.find(part), std::string::npos) << reason;
        }
        // The reason is one line only when its single newline is its last character.
        EXPECT_EQ(reason.find('\n'), reason.size() - 1) << "one line: " << reason;
        // One snapshot waits on the warning's key and at least one later snapshot shows the
        // monitor screen.
        EXPECT_TRUE(console().snapshots().size() >= 2) << "the key, then the screen";
        EXPECT_EQ(console().snapshots().back().text(0, 0, 14), "Display memory");
    }
}

TEST_F(StartupTest, UsageTextLines) {
    EXPECT_EQ(usage_text(),
              "\n varnel [/n] [file.dso [file.dss]] [file.out]\n\n"
              "      /n             cpu n, where n = 0,1,2,3  (PELMOR only)\n\n"
              "      file.dso       KV .dso object file to download\n"
              "      file.dss       KV .dss symbol table file to use\n"
              "      file.out       WE .out fully located coff file to download\n\n"
              "      where [] denotes an optional item\n");
}

// Absolute file names begin with '/' too; an existing file is taken as a file.
TEST_F(StartupTest, ProgramAndSymbolsFromTheCommandLineInEitherOrder) {
    std::string prog = assemble("prog", "long counter = 5;\n<100> main { return; }\n");
    // Symbols come before the object file and a cpu option comes last; all three are accepted, and
    // "u 100" unassembles at main.
    ASSERT_EQ(run({prog + ".dss", prog + ".dso", "/0"}, cmd("u 100")), 0);
    const auto& s = last_screen();
    // Symbol names are right-aligned in the 13-column label field, so counter at data address 0
    // reads 5.
    EXPECT_EQ(s.text(1, 0, 29), "     counter 000000: 00000005");
    EXPECT_EQ(s.text(7, 0, 37), "        main 000100: 002E0000  return");
}

class PelmorStartupTest : public MonitorTest {
  protected:
    // The driver for this fixture serves a PELMOR board, whose cpus can be selected one at a time.
    std::vector<std::string> driver_args() const override { return {"--board", "pelmor"}; }
};

TEST_F(PelmorStartupTest, ProcessorOptionSelectsTheCpuTheMonitorWorksOn) {
    // With "/1" then "/2" the later option wins, and the e command stores 0xCAFE at 0x100 on cpu 2
    // only, which the SelectCpu reads below check cpu by cpu.
    ASSERT_EQ(run({"/1", "/2"}, cmd("e 100") + "CAFE" + kEnter + kEnter), 0) << "the later wins";
    ASSERT_EQ(TALVOR_SelectCpu(2), 1);
    EXPECT_EQ(get_word(0x100), 0xCAFEu);
    ASSERT_EQ(TALVOR_SelectCpu(1), 1);
    EXPECT_NE(get_word(0x100), 0xCAFEu);
    ASSERT_EQ(TALVOR_SelectCpu(0), 1);
    EXPECT_NE(get_word(0x100), 0xCAFEu);
}

}  // namespace
}  // namespace talvor::monitor::testing
