// Run to breakpoint, single step, go and halt on the simulated board, and
// the register window the stub fills.
#include "monitor/execution.h"

#include <chrono>
#include <thread>

#include "monitor/monitor_state.h"
#include "monitor/tests/monitor_fixture.h"
#include "talvor.h"

namespace talvor::monitor::testing {
namespace {

constexpr int kMessageRow = 43;

class ExecutionTest : public MonitorTest {
  protected:
    // A message counts as shown if any snapshot held it on the message row, four spaces in and
    // followed by " ...".
    bool showed(const std::string& message) const {
        return console().snapshot_with(kMessageRow, "    " + message + " ...") != nullptr;
    }
    // Row 38 from column 47: the flags and the stop address at the end of the register window's
    // title line.
    static std::string register_title(const console::Screen& s) { return s.text(38, 47); }

    // Waits (generously) for the DSP program to write a non-zero word.
    bool wait_for_word(uint32_t address) const {
        // Polled every 5 ms; a failed read counts as a zero word.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            uint32_t word = 0;
            if (TALVOR_Get(address, &word, 4) && word != 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(ExecutionTest, StepRightAfterStartUpStopsAtFour) {
    ASSERT_EQ(run({}, kF5), 0);
    const auto& s = last_screen();
    EXPECT_EQ(register_title(s), "CAU(nzvc) DAU(nzvu) (0x000004)   ");
    EXPECT_EQ(s.text(8, 13, 7), "000004:") << "the window stays at 0";
    // Row 8, the line of the stop address 4, carries 0x7F, as the stop line does in the later
    // tests, while row 7 does not.
    EXPECT_EQ(s.at(7, 0).attribute, 0x3B);
    EXPECT_EQ(s.at(8, 0).attribute, 0x7F);
    EXPECT_EQ(s.text(39, 0, 23), "         r1 0x000000   ");
    EXPECT_EQ(get_word(0x4), 0u) << "planted words put back";
    EXPECT_EQ(get_word(0x8), 0u);
    // A non-zero word at kStopFlag marks the stop.
    EXPECT_NE(get_word(kStopFlag), 0u);
    uint32_t resume[2];
    ASSERT_EQ(TALVOR_Get(kResumeWords, resume, 8), 1);
    EXPECT_EQ(resume[0], 0xC0010000u) << "r1e = saved r1 (0)";
    EXPECT_EQ(resume[1], 0xA0000004u) << "goto the stop address";

    // Three steps from reset, two by F5 and one by s, end at 0xC.
    ASSERT_EQ(run({}, kF5 + cmd("s") + kF5), 0);
    EXPECT_EQ(register_title(last_screen()), "CAU(nzvc) DAU(nzvu) (0x00000C)   ");
}

TEST_F(ExecutionTest, LoadingSymbolsLeavesTheStopAloneLoadingAProgramResets) {
    std::string prog = assemble("prog", "<100> main { return; }\n");
    ASSERT_EQ(run({}, kF5 + cmd("l " + prog + ".dss")), 0);
    EXPECT_EQ(register_title(last_screen()), "CAU(nzvc) DAU(nzvu) (0x000004)   ");
    ASSERT_EQ(run({}, kF5 + cmd("l " + prog + ".dso")), 0);
    EXPECT_EQ(register_title(last_screen()), "CAU(****) DAU(****) (0x000000)   ");
}

TEST_F(ExecutionTest, RunToTheStopAddressStopsAgainAtOnce) {
    // r1 counts from 0 at 0x100: a run that went round would change it.
    put_words(0x100, {0x980102E0, 0xA0000100, 0});  // r1++; goto 0x100; nop
    // g 100 stops before r1++, s steps over it, and g 104 stops at the next word. The second g
    // 104, given while stopped there, stops at once, so r1 stays 1.
    ASSERT_EQ(run({}, cmd("g 100") + cmd("s") + cmd("g 104") + cmd("g 104")), 0);
    EXPECT_EQ(register_title(last_screen()), "CAU(nzvc) DAU(nzvu) (0x000104)   ");
    EXPECT_EQ(last_screen().text(39, 9, 12), "r1 0x000001 ")
        << "one step past r1++, then stopped again at once";
    // Both program words are back after the runs, with no planted word left in them.
    EXPECT_EQ(get_word(0x100), 0x980102E0u);
    EXPECT_EQ(get_word(0x104), 0xA0000100u);
}

TEST_F(ExecutionTest, RunToAnAddressClearsItsLowBits) {
    // 0x103 loses its two low bits, so the run stops at 0x100.
    ASSERT_EQ(run({}, cmd("g 103")), 0);
    EXPECT_EQ(register_title(last_screen()), "CAU(nzvc) DAU(nzvu) (0x000100)   ");
    // The window starts at 0xC4 so that 0x100 is 0x3C / 4 = 15 rows down, at row 7 + 15 = 22, the
    // middle of 31 body rows.
    EXPECT_EQ(last_screen().text(7, 13, 7), "0000C4:") << "0x100 in the middle row";
    EXPECT_EQ(last_screen().at(22, 0).attribute, 0x7F);
}

TEST_F(ExecutionTest, GoWhileStoppedGoAgainThenHalt) {
    // F5 steps from reset and g continues from the stop. A second g and an F5 while running each
    // get an error box, and h halts; each x dismisses a box.
    ASSERT_EQ(run({}, kF5 + cmd("g") + "x" + cmd("g") + "x" + kF5 + "x" + cmd("h") + kF6 + "x"), 0);
    EXPECT_TRUE(showed("Continuing execution until halted"));
    EXPECT_TRUE(showed("Already executing, halt first"));
    EXPECT_TRUE(showed("TALVOR halted"));
    const auto& s = last_screen();
    EXPECT_EQ(register_title(s), "CAU(****) DAU(****) (0x000000)   ");
    // Once the board is halted, registers and flags are unknown and shown as stars.
    EXPECT_EQ(s.text(39, 0, 23), "         r1 0x******   ");
    EXPECT_EQ(s.text(47, 0, 40), "      a1 ************* (0x********)     ");
    EXPECT_EQ(s.at(7, 0).attribute, 0x7F) << "followed back to 0";
    EXPECT_EQ(s.text(7, 13, 7), "000000:");
}

TEST_F(ExecutionTest, GoFromResetStartsWithoutTheStub) {
    // A marker word where the stub would go shows whether a run from reset loaded it.
    put_words(kStubEntry, {0x12345678});
    ASSERT_EQ(run({}, cmd("g") + "x" + cmd("s") + "x"), 0);
    EXPECT_TRUE(showed("Executing from reset until halted"));
    EXPECT_TRUE(showed("Already executing, halt first"));
    EXPECT_EQ(get_word(kStubEntry), 0x12345678u) << "the stub was not loaded";
    // The test leaves the DSP running, so it halts it itself.
    TALVOR_Halt();
}

TEST_F(ExecutionTest, AHeldF5DoesNotDismissTheBoxOfItsStep) {
    // The second F5 reaches the error box of the first and is ignored there; only the x closes it.
    ASSERT_EQ(run({}, cmd("g") + "x" + kF5 + kF5 + "x"), 0);
    EXPECT_TRUE(showed("Already executing, halt first"));
    EXPECT_EQ(last_screen().text(49, 0, 4), "\xB1 \xFE ") << "x closed the box, not an F5";
    TALVOR_Halt();
}

TEST_F(ExecutionTest, AKeyInterruptsARunThatNeverStops) {
    put_words(0, {0xA0000000, 0});  // goto 0, forever
    put_words(0x500, {0x11111111, 0x22222222, 0x33333333});
    // The run never reaches 0x500. A key while it is busy halts it, and the later g reports a run
    // from reset.
    ASSERT_EQ(run({}, cmd("g 500") + kWhileBusy + "x" + "y" + cmd("g") + "z" + cmd("h") + "w"), 0);
    EXPECT_TRUE(showed("Execution interrupted with kbhit, TALVOR halted"));
    // The three words under the planted breakpoint are back after the interrupt.
    EXPECT_EQ(get_word(0x500), 0x11111111u);
    EXPECT_EQ(get_word(0x504), 0x22222222u);
    EXPECT_EQ(get_word(0x508), 0x33333333u);
    EXPECT_TRUE(showed("Executing from reset until halted")) << "the state went back to reset";
}

TEST_F(ExecutionTest, RegisterWindowShowsWhatTheProgramHad) {
    std::string prog = assemble("regs", R"(
dspf values[4] = {1.5, -2.25, 3.0, -0.5};

<100>
main
{
    r5 = values;
    a0 = *r5++;
    a1 = *r5++;
    a2 = *r5++;
    a3 = *r5++;
    r1 = 0A0111; r2 = 0A0222; r3 = 0A0333; r4 = 0A0444; r5 = 0A0555; r6 = 0A0666;
    r7 = 0A0777; r8 = 0A0888; r9 = 0A0999; r10 = 0A0AAA; r11 = 0A0BBB; r12 = 0A0CCC;
    r13 = 0A0DDD; r14 = 0A0EEE; r15 = 0A0FFF; r16 = 0A1110; r17 = 0A1221; r18 = 0A1332;
    r19 = 0A1443; r20 = 0A1554; r21 = 0A1665; r22 = 0A1776;
    r3 - r4;
stop_here:
    nop;
    nop;
    nop;
forever:
    goto forever;
}
)");
    // With the symbol file loaded, g takes the label stop_here as its address.
    ASSERT_EQ(run({prog + ".dso", prog + ".dss"}, cmd("g stop_here")), 0);
    const auto& s = last_screen();
    EXPECT_EQ(s.text(38), "Registers" + std::string(38, ' ') + "CAU(NzvC) DAU(Nzvu) (0x000170)   ")
        << "compare 0x333 - 0x444: negative with a borrow; a3 = -0.5 last";
    // Pads a line to the screen's 80 columns for whole-row compares.
    auto padded = [](std::string text) { return text + std::string(80 - text.size(), ' '); };
    EXPECT_EQ(s.text(39),
              padded("         r1 0x0A0111    r7 0x0A0777   r13 0x0A0DDD   r19 0x0A1443"));
    EXPECT_EQ(s.text(40),
              padded("         r2 0x0A0222    r8 0x0A0888   r14 0x0A0EEE   r20 0x0A1554"));
    EXPECT_EQ(s.text(41, 0, 56), "         r3 0x0A0333    r9 0x0A0999   r15 0x0A0FFF   r21")
        << "r21 is the stub's pointer";
    EXPECT_EQ(s.text(41, 65, 15), "  (****)       ");
    EXPECT_EQ(s.text(42),
              padded("         r4 0x0A0444   r10 0x0A0AAA   r16 0x0A1110   r22 0x0A1776  (ivtp)"));
    EXPECT_EQ(s.text(43), padded("         r5 0x0A0555   r11 0x0A0BBB   r17 0x0A1221"));
    EXPECT_EQ(s.text(44), padded("         r6 0x0A0666   r12 0x0A0CCC   r18 0x0A1332"));
    EXPECT_EQ(s.text(45), std::string(80, ' '));
    // The hex in parentheses is the raw word each accumulator was loaded from; the test reads
    // these from words 0, 4, 8 and 12, where values[] lies.
    char line[100];
    std::snprintf(line, sizeof line, "      a0 %-13s (0x%08X)      a2 %-13s (0x%08X)",
                  "+1.500000E+00", get_word(0), "+3.000000E+00", get_word(8));
    EXPECT_EQ(s.text(46, 0, 70), line);
    std::snprintf(line, sizeof line, "      a1 %-13s (0x%08X)      a3 %-13s (0x%08X)",
                  "-2.250000E+00", get_word(4), "-0.500000E+00", get_word(12));
    EXPECT_EQ(s.text(47, 0, 70), line);
    EXPECT_EQ(s.at(46, 0).attribute, 0x87);
    EXPECT_EQ(s.text(48), std::string(80, ' ')) << "the ninth body line is blank";
}

// A program stopped at a breakpoint and continued ends as it would have
// without the stop: registers (r1 through the resume words), flags and
// accumulators survive the stub.
TEST_F(ExecutionTest, ContinuingFromAStopGivesTheSameResult) {
    std::string prog = assemble("calc", R"(
dspf coeffs[2] = {0.75, -1.25};
long results[6];
long done;

<100>
main
{
    r9 = 0;
    r5 = coeffs;
    a0 = *r5++;
    a1 = *r5;
    r1 = 7;
    r2 = 9;
    r7 = 5;
    r8 = 6;
    r7 - r8;
middle:
    nop;
    nop;
    nop;
    if (lt) r9 = 1;
    a2 = a0 + a1 * a0;
    r6 = results;
    *r6++ = r1;
    *r6++ = r2;
    *r6++ = r9;
    *r6++ = a0 = ifalt(a0);
    *r6++ = a1 = ifalt(a1);
    *r6++ = a2 = ifalt(a2);
    r10 = done;
    r11 = 1;
    *r10 = r11;
forever:
    goto forever;
}
)");
    // Reads the six results from 0x8 in one 24-byte transfer; a failed read fails the test.
    auto results = [&] {
        std::vector<uint32_t> words(6);
        EXPECT_EQ(TALVOR_Get(0x8, words.data(), 24), 1);
        return words;
    };
    // 0x8 + 6 * 4 = 0x20, so done comes right after the six results.
    const uint32_t done = 0x20;
    // Seven zero words cover the results and done, from 0x8 up to 0x23.
    const std::vector<uint32_t> cleared(7, 0);

    put_words(0x8, cleared);
    // The straight run, with no stop, gives the reference results.
    ASSERT_EQ(run({prog + ".dso", prog + ".dss"}, cmd("g") + "x"), 0);
    ASSERT_TRUE(wait_for_word(done));
    auto straight = results();
    EXPECT_EQ(straight[0], 7u);
    EXPECT_EQ(straight[2], 1u) << "the flags of the compare reached the branch";

    // Cleared again, so wait_for_word sees only this run's write to done.
    put_words(0x8, cleared);
    ASSERT_EQ(run({prog + ".dso", prog + ".dss"}, cmd("g middle") + cmd("g") + "x"), 0);
    // The screen where the continue message first appears still shows the stop at middle.
    EXPECT_EQ(register_title(first_screen_with(kMessageRow, "Continuing execution")),
              "CAU(NzvC) DAU(Nzvu) (0x000124)   ")
        << "stopped after the compare and the load of -1.25";
    ASSERT_TRUE(wait_for_word(done));
    EXPECT_EQ(results(), straight);
}

TEST(FollowStopAddress, KeepsTheStopLineInTheUpperHalf) {
    // With 31 body rows of 4 bytes, 0x3C is row 15 counting from 0, the middle row, so the window
    // stays. 0x40 would be row 16, so the window moves one row to 4. A stop above the window
    // start, such as 0x80 under 0x100, becomes the start.
    struct Case {
        uint32_t window, stop, expected;
    } cases[] = {
        {0, 0x38, 0}, {0, 0x3C, 0}, {0, 0x40, 0x04}, {0x100, 0x80, 0x80}, {0x100, 0x100, 0x100},
    };
    for (const auto& c : cases) {
        console::MemoryConsole console;
        Monitor m(console);
        // The cases rely on the default of 31 body rows.
        ASSERT_EQ(m.unassemble.body_rows, 31);
        m.unassemble_address = c.window;
        m.stop_address = c.stop;
        follow_stop_address(m);
        EXPECT_EQ(m.unassemble_address, c.expected) << std::hex << c.window << " " << c.stop;
    }
}

// advance with a period of 2 draws a full block only on every third call, its colour running from
// 10 to 15 and then from 1 up. A period of 0 blanks the cell and starts the colours again at 10.
TEST(BusyIndicator, EveryPeriodPlusOneCallsTheNextColourAndZeroBlanks) {
    console::Screen screen;
    BusyIndicator busy;
    std::vector<int> colours;
    for (int call = 1; call <= 3 * 20; ++call) {
        busy.advance(screen, 2);
        if (call % 3 == 0) {
            EXPECT_EQ(screen.at(49, 79).character, 0xDB) << call;
            colours.push_back(screen.at(49, 79).attribute);
        }
    }
    std::vector<int> expected = {10, 11, 12, 13, 14, 15, 1,  2,  3,  4,
                                 5,  6,  7,  8,  9,  10, 11, 12, 13, 14};
    EXPECT_EQ(colours, expected);
    busy.advance(screen, 0);
    EXPECT_EQ(screen.at(49, 79), (console::Cell{' ', 0}));
    // With a period of 1, the second call draws.
    busy.advance(screen, 1);
    busy.advance(screen, 1);
    EXPECT_EQ(screen.at(49, 79).attribute, 10) << "a new series starts at 10";
}

TEST(ResumeWords, LoadOfSavedR1AndJumpToTheStop) {
    uint32_t words[2];
    resume_words(0xABCDEF, 0x123456, words);
    // The high byte of the 24-bit value goes to bit 21 and up, and its low 16 bits go to the low
    // half: 0xABCDEF adds 0xAB << 21 and 0xCDEF.
    EXPECT_EQ(words[0], 0xC0010000u | (0xABu << 21) | 0xCDEFu);
    EXPECT_EQ(words[1], 0xA0000000u | (0x12u << 21) | 0x3456u);
}

}  // namespace
}  // namespace talvor::monitor::testing
