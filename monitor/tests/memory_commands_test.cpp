// The command line, the command table and the memory commands, read off
// the cells drawn.
#include <cstring>

#include "monitor/tests/monitor_fixture.h"
#include "talvor.h"

namespace talvor::monitor::testing {
namespace {

// Error boxes show their message on row 43.
constexpr int kErrorRow = 43;

class MemoryCommandsTest : public MonitorTest {
  protected:
    // The memory window's first body line after the address prefix.
    static std::string memory_row(const console::Screen& s, int line = 1) {
        // Column 13 onwards: the symbol name column before it is skipped, as in "     counter
        // 000000:".
        return s.text(line, 13);
    }
    bool showed_error(const std::string& message) const {
        return console().snapshot_with(kErrorRow, "    " + message + " ...") != nullptr;
    }
    // Counts appearances: consecutive snapshots with the same row 43 count once, so a box held
    // over several keys is one error.
    int error_count(const std::string& message) const {
        int count = 0;
        const console::Screen* previous = nullptr;
        for (const auto& s : console().snapshots()) {
            bool shows = s.text(kErrorRow).find("    " + message + " ...") != std::string::npos;
            if (shows && !(previous && previous->text(kErrorRow) == s.text(kErrorRow))) ++count;
            previous = &s;
        }
        return count;
    }
};

TEST_F(MemoryCommandsTest, DisplayTypesAndAddresses) {
    put_words(0x100, {0x78563412, 0x3FC00000, 0x41424344});
    // 1.5 as a DSP float: exponent 128, fraction 0.5.
    put_words(0x200, {0x40000080});
    // Addresses are made even: 0x101 shows from 0x100 and 0x123 from 0x122, while 0xDEADBE is kept
    // for dl. Bytes show lowest address first, and 0x12 shows as '.' in the ASCII field. Leading
    // zeros and several spaces are accepted.
    struct Case {
        std::string command;
        std::string first_line;
    } cases[] = {
        {"dw 100", "000100: 3412 7856"},
        {"db 108", "000108: 44 43 42 41      ASCII [DCBA]"},
        {"db 100", "000100: 12 34 56 78      ASCII [.4Vx]"},
        {"dl 0000000101", "000100: 78563412"},
        {"d 0000000123", "000122:"},
        {"di 104", "000104: +1.500000E+00    IEEE"},
        {"df 200", "000200: +1.500000E+00    DSPF"},
        {"dl   DEADBE", "DEADBE: 00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(run({}, cmd(c.command)), 0);
        EXPECT_EQ(memory_row(last_screen()).substr(0, c.first_line.size()), c.first_line);
        EXPECT_FALSE(showed_error("Illegal command"));
    }
    ASSERT_EQ(run({}, cmd("dw 100") + cmd("d") + cmd("d 104")), 0);
    EXPECT_EQ(memory_row(last_screen()).substr(0, 17), "000104: 0000 3FC0")
        << "the type stays word";
}

TEST_F(MemoryCommandsTest, IllegalArgumentsAreReportedAndCommandsNotDone) {
    put_words(0x100, {0x11111111});
    // Each of these is malformed and shows "Illegal command" once; the clear with a nine-digit
    // count writes nothing.
    for (const char* command :
         {"d w", "d 1234567", "dw100", "u 100 200", "c 100 123456789", "sym", "d 100x"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(run({}, cmd(command)), 0);
        EXPECT_TRUE(showed_error("Illegal command"));
        EXPECT_EQ(error_count("Illegal command"), 1) << "shown once per command";
    }
    EXPECT_EQ(get_word(0x100), 0x11111111u) << "the illegal clear did nothing";
    // Commands are case-sensitive: "E 100" and "Q" are unknown, like "x" and "zap".
    for (const char* command : {"x", "zap", "E 100", "Q"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(run({}, cmd(command)), 0);
        EXPECT_TRUE(showed_error("Unknown or illegal command"));
    }
    ASSERT_EQ(run({}, cmd("d w")), 0);
    // After the error, row 49 starts as an empty command line does.
    EXPECT_EQ(last_screen().text(49, 0, 3), "\xB1 \xFE") << "buffer cleared after an error";
}

TEST_F(MemoryCommandsTest, EniSetsTheInterruptEnableBitOnly) {
    int before = TALVOR_Pcr();
    ASSERT_EQ(before & 0x004, 0);
    ASSERT_EQ(run({}, cmd("eni")), 0);
    EXPECT_FALSE(showed_error("Illegal command"));
    EXPECT_EQ(TALVOR_Pcr(), before | 0x004) << "PCR bit 2, the interrupt enable";
    // eni takes no argument.
    ASSERT_EQ(run({}, cmd("eni x")), 0);
    EXPECT_TRUE(showed_error("Illegal command"));
}

TEST_F(MemoryCommandsTest, ByteEntryIsRefusedAndTheTypeRemembered) {
    // The e after eb keeps the byte type and is refused too. Each x closes a box; then ew writes a
    // word and an empty line ends entry.
    ASSERT_EQ(
        run({}, cmd("eb 100") + "x" + cmd("e") + "x" + cmd("ew 100") + "1234" + kEnter + kEnter),
        0);
    EXPECT_EQ(error_count("Byte entry not allowed, try word etc"), 2)
        << "each box took the key after it";
    EXPECT_EQ(get_word(0x100) & 0xFFFF, 0x1234u);
}

TEST_F(MemoryCommandsTest, WordEntryCases) {
    put_words(0x100, {0x11111111, 0x22222222});
    // ABCD goes to 0x100, and "  0001234 ", with spaces and leading zeros allowed, goes to 0x102.
    // "12345", five digits, ends entry with nothing written at 0x104.
    ASSERT_EQ(run({}, cmd("dw 100") + cmd("ew 100") + "ABCD" + kEnter + "  0001234 " + kEnter +
                          "12345" + kEnter + "99" + kEnter),
              0);
    EXPECT_EQ(get_word(0x100), 0x1234ABCDu) << "two bytes each, advancing by 2";
    EXPECT_EQ(get_word(0x104), 0x22222222u) << "12345 ended entry without writing";
    // The prompt for 0x104 appears after the two writes.
    const auto& prompt = first_screen_with(49, "Value (WORD) for 0x000104 ? ");
    EXPECT_EQ(prompt.text(49, 2, 28), "Value (WORD) for 0x000104 ? ");
    EXPECT_EQ(prompt.at(49, 30).character, 0xFE) << "input starts after the prompt";
    EXPECT_EQ(memory_row(prompt, 1).substr(0, 17), "000100: ABCD 1234") << "redrawn after a write";

    // An empty line ends entry; the remembered address stays where e put it.
    ASSERT_EQ(run({}, cmd("el 104") + kEnter + cmd("e") + "CAFEF00D" + kEnter + kEnter), 0);
    EXPECT_EQ(get_word(0x104), 0xCAFEF00Du);
}

TEST_F(MemoryCommandsTest, FloatEntryWritesTheConvertedWords) {
    // 1.5 is written as the same DSP float word used at 0x200 in DisplayTypesAndAddresses; ei
    // writes -2 as its IEEE single bits, built the same way below.
    ASSERT_EQ(run({}, cmd("ef 300") + "1.5" + kEnter + "x" + kEnter + cmd("ei 304") + "-2" +
                          kEnter + kEnter),
              0);
    EXPECT_EQ(get_word(0x300), 0x40000080u);
    float expected = -2.0f;
    uint32_t bits;
    std::memcpy(&bits, &expected, 4);
    EXPECT_EQ(get_word(0x304), bits);
}

TEST_F(MemoryCommandsTest, ClearWritesWholeWordsAndRemembersItsArguments) {
    put_words(0x100, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    // The count 3 is rounded up to 4 bytes, so only the word at 0x100 is cleared.
    ASSERT_EQ(run({}, cmd("c 100 3")), 0);
    EXPECT_EQ(get_word(0x100), 0u) << "an odd count clears one byte more";
    EXPECT_EQ(get_word(0x104), 0xFFFFFFFFu);
    EXPECT_EQ(last_screen().at(49, 79).attribute, 0) << "the busy indicator is blanked";
    // c with no arguments repeats the last clear, here with count 0.
    ASSERT_EQ(run({}, cmd("c 104 0") + cmd("c")), 0);
    EXPECT_EQ(get_word(0x104), 0xFFFFFFFFu) << "count 0 clears nothing, and c repeats it";
}

TEST_F(MemoryCommandsTest, AKeyInterruptsALongClear) {
    put_words(0x1000, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    // The large count keeps the clear busy while kWhileBusy sends a key.
    ASSERT_EQ(run({}, cmd("c 1000 100000") + kWhileBusy + "x"), 0);
    EXPECT_TRUE(showed_error("Keyboard interrupt, clear not finished"));
    // Only the low half of the word at 0x1000 was cleared before the key stopped the clear.
    EXPECT_EQ(get_word(0x1000), 0xFFFF0000u) << "one word written, then the key";
    EXPECT_EQ(get_word(0x1004), 0xFFFFFFFFu);
    EXPECT_EQ(last_screen().text(49, 0, 3), "\xB1 \xFE") << "the key did not become a command";
}

TEST_F(MemoryCommandsTest, LoadCommand) {
    std::string prog = assemble("prog", "long counter = 7;\n<100> main { return; }\n");
    std::string junk = write_file("junk.bin",
                                  "\x7F"
                                  "ELF nothing");
    // A file that is neither a program nor symbols gives an error box, not a fatal error.
    ASSERT_EQ(run({}, cmd("l " + junk)), 0);
    EXPECT_TRUE(showed_error("Unable to read input file"));

    // Program first, then symbols: u main finds the label, and memory row 1 names counter at 0.
    ASSERT_EQ(run({}, cmd("l " + prog + ".dso") + cmd("l " + prog + ".dss") + cmd("u main")), 0);
    EXPECT_EQ(last_screen().text(7, 0, 37), "        main 000100: 002E0000  return");
    EXPECT_EQ(last_screen().text(1, 0, 29), "     counter 000000: 00000007");

    // A program loaded after its symbols loses them.
    ASSERT_EQ(run({}, cmd("l " + prog + ".dss") + cmd("l " + prog + ".dso") + cmd("u main")), 0);
    EXPECT_TRUE(showed_error("Illegal command")) << "main is no symbol any more, nor hex";
}

// A fully located COFF executable with one section of two words at 0x300.
std::string coff_executable() {
    // Fields are appended as 4-byte little-endian values.
    std::string file;
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i)));
    };
    // The header here is seven 4-byte fields, 28 bytes.
    for (uint32_t v : {0x162u, 1u, 0u, 0u, 0u, 0u, 0x0103u}) le32(v);  // no optional header
    file += std::string(".text\0\0\0", 8);
    // Section fields: address 0x300, then 0, then the data size of 8 bytes.
    le32(0x300);
    le32(0);
    le32(8);
    // The data offset is 72: past the 28-byte header and this 44-byte section header, which is an
    // 8-byte name and nine 4-byte fields.
    le32(28 + 44);
    for (int unused = 0; unused < 5; ++unused) le32(0xFFFFFFFF);
    le32(0x002E0000);  // return
    le32(0);
    return file;
}

TEST_F(MemoryCommandsTest, LoadCommandTakesCoffExecutables) {
    std::string out = write_file("prog.out", coff_executable());
    std::string prog = assemble("prog", "long counter = 7;\n<100> main { return; }\n");
    // The .out loaded after the .dss empties the table, so main is no longer an address.
    ASSERT_EQ(run({prog + ".dso", prog + ".dss"}, cmd("l " + out) + cmd("u main")), 0);
    EXPECT_EQ(get_word(0x300), 0x002E0000u);
    EXPECT_TRUE(showed_error("Illegal command")) << "the program load emptied the symbols";
    ASSERT_EQ(run({out}, cmd("u 300")), 0);
    EXPECT_EQ(last_screen().text(7, 13, 24), "000300: 002E0000  return");
    // A .dso and a .out are two programs: start-up fails with status 1, and the error comes before
    // the usage text.
    EXPECT_EQ(run({prog + ".dso", out}, ""), 1);
    EXPECT_EQ(console().printed().substr(0, 49),
              "ERROR: Too many object files on command line ...\n");
}

TEST_F(MemoryCommandsTest, SymbolsAsAddresses) {
    // face is both a symbol and valid hex, so it shows which one wins.
    std::string prog = assemble("prog",
                                "constant face = 200, odd = 301, high = 1000004;\n"
                                "long main = 1;\n"
                                "<100> start { return; }\n");
    put_words(0x200, {0xAAAAAAAA});
    ASSERT_EQ(run({prog + ".dso", prog + ".dss"}, cmd("d face")), 0);
    EXPECT_EQ(memory_row(last_screen()).substr(0, 16), "000200: AAAAAAAA") << "symbol over hex";
    ASSERT_EQ(run({prog + ".dso", prog + ".dss"}, cmd("d odd")), 0);
    EXPECT_EQ(memory_row(last_screen()).substr(0, 7), "000301:") << "not made even";
    ASSERT_EQ(run({prog + ".dso", prog + ".dss"}, cmd("d high")), 0);
    // high, 0x1000004, is shown at 4: only the low 24 bits are kept.
    EXPECT_EQ(memory_row(last_screen()).substr(0, 7), "000004:") << "shown modulo 2^24";
    ASSERT_EQ(run({prog + ".dso", prog + ".dss"}, cmd("d Main")), 0);
    EXPECT_TRUE(showed_error("Illegal command")) << "names are case-sensitive";
    ASSERT_EQ(run({}, cmd("d face")), 0);
    EXPECT_EQ(memory_row(last_screen()).substr(0, 7), "00FACE:") << "no table: hex";
}

TEST_F(MemoryCommandsTest, CommandLineEditing) {
    std::string fifty(50, 'a');
    // Of the 52 characters typed, 50 are kept from column 2; "b" and "c" are dropped.
    ASSERT_EQ(run({}, fifty + "bc"), 0);
    const auto& s = last_screen();
    EXPECT_EQ(s.text(49, 2, 50), fifty) << "the 51st character is ignored";
    EXPECT_EQ(s.at(49, 52).character, 0xFE);
    // The first backspace removes "1", and backspaces past the line's start are ignored. Escape
    // empties the line, so only "xy" is left.
    ASSERT_EQ(run({}, std::string("dw 1") + "\b" + "\b\b\b\b\b" + "db" + "\x1B" + "xy"), 0);
    EXPECT_EQ(last_screen().text(49, 0, 6), "\xB1 xy\xFE ");
}

TEST_F(MemoryCommandsTest, ScrollingKeysAndWindowSizes) {
    // With the memory window's 5 rows of 4 bytes, End shows 0x1000000 - 20 = 0xFFFFEC at the top.
    ASSERT_EQ(run({}, "\t" + kEnd), 0);
    EXPECT_EQ(memory_row(last_screen()).substr(0, 7), "FFFFEC:") << "End with 5 rows";
    EXPECT_EQ(last_screen().at(0, 0).attribute, 15) << "Tab made memory active";
    // Each run starts with unassemble active again, so Tab is repeated. Page Down by 5 rows gives
    // 0x14, Down gives 0x18, and two Ups give 0x10.
    ASSERT_EQ(run({}, "\t" + kPageDown + kDown + kUp + kUp), 0);
    EXPECT_EQ(memory_row(last_screen()).substr(0, 7), "000010:");
    ASSERT_EQ(run({}, kEnd + kHome + kDown), 0);
    EXPECT_EQ(last_screen().text(7, 13, 7), "000004:") << "unassemble active at start";
    EXPECT_EQ(memory_row(last_screen()).substr(0, 7), "000000:");

    // Two Lefts leave the title on row 4; the unassemble window then has 33 rows, its last at 32 *
    // 4 = 0x80.
    ASSERT_EQ(run({}, kLeft + kLeft), 0);
    EXPECT_EQ(last_screen().text(4, 0, 17), "Unassemble memory");
    EXPECT_EQ(last_screen().text(37, 13, 7), "000080:") << "33 rows";
    // Ctrl+Left and then Left stop with one memory row and the title on row 2.
    ASSERT_EQ(run({}, kCtrlLeft + kLeft), 0);
    EXPECT_EQ(last_screen().text(2, 0, 17), "Unassemble memory") << "memory keeps one row";
    // Ctrl+Right and then Right leave the unassemble window one row, so Page Down moves just 4
    // bytes; memory's 35 rows end at 34 * 4 = 0x88.
    ASSERT_EQ(run({}, kCtrlRight + kRight + kPageDown), 0);
    EXPECT_EQ(last_screen().text(36, 0, 17), "Unassemble memory");
    EXPECT_EQ(last_screen().text(37, 13, 7), "000004:") << "a page of one row";
    EXPECT_EQ(last_screen().text(35, 13, 7), "000088:") << "memory has 35 rows";
}

TEST_F(MemoryCommandsTest, HelpWindowAndPopupsRestoreTheScreen) {
    // The F1, sent as an extended key while help is open, is ignored; z closes help.
    ASSERT_EQ(run({}, cmd("?") + extended(console::keys::kScanF1) + "z"), 0);
    const auto& help = screen_with(5, "Help (any key continues) ...");
    EXPECT_EQ(help.text(7, 10, 60), "  \x10\x10 Commands \x11\x11" + std::string(44, ' '));
    EXPECT_EQ(help.text(9, 10, 40), "   d[type] [addr]        display memory ");
    EXPECT_EQ(help.at(9, 10).attribute, 0x7F);
    EXPECT_EQ(help.text(38, 10, 50), "      ctrl left, ctrl right, ctrl pgup, ctrl pgdn ");
    const auto& s = last_screen();
    // Row 5 shows the windows again once help closes.
    EXPECT_EQ(s.text(5, 10, 10), "   000010:") << "the F1 did not close help, z did";
    EXPECT_EQ(s.at(7, 10).attribute, 0x7F);
    EXPECT_EQ(s.at(8, 10).attribute, 0x3B);
    // '?', Enter, the two bytes of F1, z, the two bytes of the quitting F3.
    EXPECT_EQ(console().snapshots().size(), 7u);
}

TEST_F(MemoryCommandsTest, SymbolWindowPaging) {
    // 50 symbols; main and l100 share a value and keep their file order.
    std::string dss = "Global symbol values from prog.dsp\n\n";
    char line[96];
    // Each line follows the layout read_file parses: name, hex value, type word and flags in
    // parentheses, after the header line.
    std::snprintf(line, sizeof line, "  %-25s     %08X    %s\n", "main", 0x100, "FUNC (0040)");
    dss += line;
    for (int i = 0; i < 49; ++i) {
        std::snprintf(line, sizeof line, "  %-25s     %08X    %s\n",
                      std::string("l").append(std::to_string(100 + i)).c_str(), 0x100 + 4 * i,
                      "GOTO (0080)");
        dss += line;
    }
    std::string symbols = write_file("prog.dss", dss);
    // Keys: F2 opens, then Down, Page Down twice, Up, End, Home, F2 again, and x to close.
    ASSERT_EQ(run({symbols}, kF2 + kDown + kPageDown + kPageDown + kUp + kEnd + kHome + kF2 + "x"),
              0);
    const auto& snaps = console().snapshots();
    ASSERT_GE(snaps.size(), 17u);
    // The window after n keys: each extended key is two bytes, two waits.
    auto after = [&](size_t n) -> const console::Screen& { return snaps[2 + 2 * n]; };
    // The first entry row, row 6, from column 8.
    auto first_entry = [&](size_t n) { return after(n).text(6, 8, 30); };
    EXPECT_EQ(after(0).text(4, 8, 57), "Symbol table (arrow keys scroll, other keys continue) ...");
    EXPECT_EQ(after(0).text(5, 8, 64), std::string(64, ' '));
    EXPECT_EQ(after(0).text(6, 8, 64), "      0x00000100:   main" + std::string(40, ' '));
    EXPECT_EQ(after(0).text(7, 8, 30), "      0x00000100:   l100      ");
    EXPECT_EQ(after(0).at(6, 8).attribute, 0x5D);
    // Rows 6 to 42 hold indexes 0 to 36; index 36 is l135 at 0x100 + 4 * 35 = 0x18C.
    EXPECT_EQ(after(0).text(42, 8, 30), "      0x0000018C:   l135      ") << "37 entries";
    EXPECT_EQ(after(0).text(43, 8, 64), std::string(64, ' '));
    EXPECT_EQ(first_entry(1), "      0x00000100:   l100      ") << "Down";
    // From index 1, Page Down gives 38, l137 at 0x194. Row 17 holds index 49, the last. A second
    // Page Down would start at 75, past 49, so it is not taken.
    EXPECT_EQ(first_entry(2), "      0x00000194:   l137      ") << "Page Down by 37";
    EXPECT_EQ(after(2).text(17, 8, 30), "      0x000001C0:   l148      ");
    EXPECT_EQ(after(2).text(18, 8, 64), std::string(64, ' ')) << "blank past the end";
    EXPECT_EQ(first_entry(3), first_entry(2)) << "a second page would pass the end";
    EXPECT_EQ(first_entry(4), "      0x00000190:   l136      ") << "Up";
    // Up gives 37, l136; End gives 50 - 37 = 13, l112 at 0x130.
    EXPECT_EQ(first_entry(5), "      0x00000130:   l112      ") << "End: the last 37";
    EXPECT_EQ(first_entry(6), first_entry(0)) << "Home";
    EXPECT_EQ(first_entry(7), first_entry(0)) << "F2 ignored";
    EXPECT_EQ(last_screen().text(4, 8, 11), "     00000C") << "x closed it";

    ASSERT_EQ(run({}, kF2 + "x" + cmd("symbols")), 0);
    // With no table, both F2 and the symbols command show the error.
    EXPECT_EQ(error_count("No symbol table loaded"), 2);
}

}  // namespace
}  // namespace talvor::monitor::testing
