// The program as users run it: command line, files written, exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

using Names = std::vector<std::string>;

// Joins UsageLines with a newline after each line, as the program prints them, so it can be
// compared with the output.
std::string UsageText() {
    std::string text;
    for (const std::string& line : UsageLines()) text += line + "\n";
    return text;
}

// Each mistake is named on a line of its own before the usage text.
TEST(Program, CommandLineMistakesAreNamedBeforeTheUsage) {
    // Two empty sources exist, so the two-file case fails for taking two inputs rather than for a
    // missing file.
    TempDir dir;
    dir.Write("a.dsp", "");
    dir.Write("b.dsp", "");
    struct Case {
        std::vector<std::string> args;
        std::string problem;  // "" for no line before the usage
    };
    // An argument starting with "/" is read as an option. For "/nothere.dsp" the message adds that
    // no file has that name either; the test below shows that an existing absolute path is taken
    // as a file.
    const Case cases[] = {
        {{}, ""},
        {{"/x", "a.dsp"}, "unknown option /x"},
        {{"/L", "a.dsp"}, "unknown option /L"},
        {{"a.dsp", "b.dsp"}, "more than one input file: a.dsp and b.dsp"},
        {{"/2", "/l"}, "no input file"},
        {{"/n", "a.dsp"}, "unknown option /n"},
        {{"--verbose", "a.dsp"}, "unknown option --verbose"},
        {{"/nothere.dsp"}, "unknown option /nothere.dsp (and no file of that name)"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunProgram(dir, c.args);
        EXPECT_EQ(run.status, 1) << ::testing::PrintToString(c.args);
        // When a problem is named, it appears after "ERROR: " and is followed by a blank line,
        // then the full usage text.
        const std::string named = c.problem.empty() ? "" : "ERROR: " + c.problem + "\n\n";
        EXPECT_EQ(run.output, named + UsageText()) << ::testing::PrintToString(c.args);
    }
    // No mistake on the command line writes any file.
    EXPECT_EQ(dir.Files(), (Names{"a.dsp", "b.dsp"}));
    // --help is not a mistake: it exits with 0, starts with the usage text, and goes on to explain
    // the options, /e among them.
    const ProgramRun help = RunProgram(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.substr(0, UsageText().size()), UsageText());
    EXPECT_NE(help.output.find("       /e             diagnostics as file:line: error: text"),
              std::string::npos)
        << help.output;
}

// The path begins with "/", but because the file exists it is taken as the input. /s then writes
// the object and symbol files.
TEST(Program, AbsolutePathsAreFileNamesNotOptions) {
    TempDir dir;
    dir.Write("abs.dsp", "f { return; }\n");
    const std::string absolute = (dir.path() / "abs.dsp").string();
    const ProgramRun run = RunProgram(dir, {"/s", absolute});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(dir.Has("abs.dso"));
    EXPECT_TRUE(dir.Has("abs.dss"));
    // A missing absolute file is a read failure, not a usage error.
    const std::string missing = (dir.path() / "none.dsp").string();
    // A missing absolute path is reported as a read failure with the system's reason. An unknown
    // option with an existing absolute file still gives the usage error.
    EXPECT_EQ(RunProgram(dir, {missing}).output,
              "ERROR: unable to read input file " + missing + ": No such file or directory\n");
    EXPECT_EQ(RunProgram(dir, {"/q", absolute}).output,
              "ERROR: unknown option /q\n\n" + UsageText());
}

// The usage is 19 lines of exactly 70 characters each; the third line is padded with 8 spaces to
// reach that width.
TEST(Program, UsageIsNineteenLinesOfSeventy) {
    ASSERT_EQ(UsageLines().size(), 19u);
    for (const std::string& line : UsageLines()) EXPECT_EQ(line.size(), 70u) << line;
    EXPECT_EQ(UsageLines()[2], "  quillon [/{1,2}] [/l] [/s] [/sa] [/sc] [/h] [/n{+,-}] {file}" +
                                   std::string(8, ' '));
}

// The source that cannot be read is named with the reason, on a line of its
// own; anything but a regular file is refused before it is opened (a FIFO
// would block, a device never end).
TEST(Program, UnreadableSourceIsAStartUpFailureNamingTheFile) {
    // A directory and a FIFO are both given the .dsp name, and /dev/zero is a device. Each is
    // tried in plain mode, where the error goes to the output, and in /e mode, where the output is
    // empty and the error is written as "file: error: text".
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "sub.dsp");
    ASSERT_EQ(mkfifo((dir.path() / "pipe.dsp").c_str(), 0600), 0);
    struct Case {
        std::string input;
        std::string reason;
    };
    const Case cases[] = {
        {"nothere.dsp", "No such file or directory"},
        {"sub.dsp", "is a directory"},
        {"pipe.dsp", "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunProgram(dir, {c.input});
        EXPECT_EQ(run.status, 1) << c.input;
        EXPECT_EQ(run.output,
                  "ERROR: unable to read input file " + c.input + ": " + c.reason + "\n");
        const ProgramRun editor = RunProgramSplit(dir, {"/e", c.input});
        EXPECT_EQ(editor.status, 1) << c.input;
        EXPECT_EQ(editor.output, "");
        EXPECT_EQ(editor.errors,
                  c.input + ": error: unable to read input file: " + c.reason + "\n");
    }
    // Only the directory and FIFO the test made remain; no output file was created.
    EXPECT_EQ(dir.Files(), (Names{"pipe.dsp", "sub.dsp"}));
}

// An empty source needs only pass 1. The 12-byte .dso is the empty image of the listing tests, its
// three words written little-endian, and the listing is only its header.
TEST(Program, EmptySourceGivesMagicAndTerminator) {
    TempDir dir;
    dir.Write("empty.dsp", "");
    const ProgramRun run = RunProgram(dir, {"empty.dsp", "/l"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "\n\t pass 1 ...\n\n\t\t writing empty.dso\n\t\t writing empty.dsl\n");
    EXPECT_EQ(dir.Read("empty.dso"), std::string("__KV\xFF\xFF\xFF\xFF\0\0\0\0", 12));
    EXPECT_EQ(dir.Read("empty.dsl"), "Listing file from empty.dsp\n\n");
}

// The 38 bytes are: the magic word; a record at 0x100 of 8 bytes holding return and a zero word;
// the terminator 0xFFFFFFFF and 0; then the symbol entry for f, made of a 2-byte 2, the 4-byte
// value 0x100, the 2-byte kind 0x40 (FUNC in the .dss), and "f" with its NUL. That is 28 + 2 + 4 +
// 2 + 2 = 38.
TEST(Program, ReturnFunctionObjectAndSymbolEntry) {
    TempDir dir;
    dir.Write("f.dsp", "<100> f { return; }\n");
    ASSERT_EQ(RunProgram(dir, {"f.dsp"}).status, 0);
    const std::string expected(
        "__KV"
        "\x00\x01\x00\x00"
        "\x08\x00\x00\x00"
        "\x00\x00\x2E\x00"
        "\x00\x00\x00\x00"
        "\xFF\xFF\xFF\xFF"
        "\x00\x00\x00\x00"
        "\x02\x00"
        "\x00\x01\x00\x00"
        "\x40\x00"
        "f\x00",
        38);
    EXPECT_EQ(dir.Read("f.dso"), expected);
}

// For input "prog.asm", each output replaces the extension. The file "prog" sits alongside but is
// neither read nor overwritten. In the symbols, v is at 0 and f at 4, after v's one long.
TEST(Program, OutputNamesFollowTheInputNameAsTyped) {
    TempDir dir;
    dir.Write("prog.asm", "long v = 1; f { return; }\n");
    dir.Write("prog", "f { nop; }\n");
    ASSERT_EQ(RunProgram(dir, {"/l", "/s", "/sa", "/sc", "prog.asm"}).status, 0);
    EXPECT_EQ(dir.Files(), (Names{"prog", "prog.asm", "prog.dsa", "prog.dsc", "prog.dsl",
                                  "prog.dso", "prog.dss"}));
    EXPECT_EQ(dir.Read("prog.dsl").substr(0, 27), "Listing file from prog.dsp\n");
    EXPECT_EQ(dir.Read("prog.dss"),
              "Global symbol values from prog.dsp\n\n"
              "  f                             00000004    FUNC (0040)\n"
              "  v                             00000000    LONG (0008)\n\n\n");
    EXPECT_EQ(dir.Read("prog.dsa").substr(0, 44), "constant /* global symbol values from prog.d");
    EXPECT_NE(dir.Read("prog.dsc").find("#define DSP_f"), std::string::npos);

    // "/h" with "/s": the hexified object replaces the ".dso".
    TempDir hex;
    hex.Write("prog", "f { nop; }\n");
    const ProgramRun run = RunProgram(hex, {"/h", "/s", "prog"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "\n\t pass 1 ...\n\n\t\t writing prog.dsh\n\t\t writing prog.dss\n");
    EXPECT_EQ(hex.Files(), (Names{"prog", "prog.dsh", "prog.dss"}));
    EXPECT_NE(hex.Read("prog.dsh").find(" prog_dsh[] = {"), std::string::npos);
    EXPECT_NE(hex.Read("prog.dsh").find("/* hexified output from prog.dsp */"), std::string::npos);
}

// A syntax error echoes the line up to the second "nop". Four arrays of 4000 longs make 64000
// bytes of data, which overruns the output buffer during pass 1. Neither failing run leaves any
// output file.
TEST(Program, ErrorsWriteNoFilesAndExitWithOne) {
    TempDir dir;
    dir.Write("bad.dsp", "f {\n  nop nop;\n}\n");
    const ProgramRun run = RunProgram(dir, {"/l", "bad.dsp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              "\n\t pass 1 ...\n\nbad.dsp(2) : Syntax error : expected terminating ;\n\n"
              "  nop nop\x11"
              "ERROR\n");
    dir.Write("big.dsp",
              "long x[4000] = {1}; long y[4000] = {2}; long z[4000] = {3}; "
              "long w[4000] = {4}; f { }\n");
    const ProgramRun big = RunProgram(dir, {"big.dsp"});
    EXPECT_EQ(big.status, 1);
    EXPECT_EQ(big.output, "\n\t pass 1 ...\nERROR: output buffer overrun\n");
    EXPECT_EQ(dir.Files(), (Names{"bad.dsp", "big.dsp"}));
}

// A directory named p.dss blocks the symbol file after the .dso and .dsl have been written. The
// error is reported against the source, and the files already written are removed, so only the
// source and the directory remain; the .dsa is never written.
TEST(Program, OutputThatCannotBeCreatedLeavesNothingBehind) {
    TempDir dir;
    dir.Write("p.dsp", "f { return; }\n");
    std::filesystem::create_directory(dir.path() / "p.dss");  // blocks the symbol file
    const ProgramRun run = RunProgram(dir, {"p.dsp", "/l", "/s", "/sa"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("\t\t writing p.dso\n\t\t writing p.dsl\n\t\t writing p.dss\n"),
              std::string::npos);
    EXPECT_NE(
        run.output.find("\np.dsp(1) : Error : unable to write output file: cannot create p.dss"),
        std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\x11"
                              "ERROR\n"),
              std::string::npos);
    EXPECT_EQ(dir.Files(), (Names{"p.dsp", "p.dss"}));
}

// With /l the listing name for p.dsl would be p.dsl itself, so the run stops before writing and
// leaves the source byte for byte as it was.
TEST(Program, OutputNamedLikeTheSourceDoesNotDestroyIt) {
    TempDir dir;
    const std::string source = "f { return; }\n";
    dir.Write("p.dsl", source);
    const ProgramRun run = RunProgram(dir, {"/l", "p.dsl"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Error : output file p.dsl would overwrite the source"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(dir.Read("p.dsl"), source);
    EXPECT_EQ(dir.Files(), (Names{"p.dsl"}));
}

// A goto to a later label fails in one pass and succeeds with /2. With /n- the goto to 4 is
// followed directly by the return and then the terminator, with no zero word after either, as the
// .dsh text checked below shows.
TEST(Program, TwoPassesAndNopsOption) {
    TempDir dir;
    dir.Write("fw.dsp", "f { goto later; later: return; }\n");
    EXPECT_EQ(RunProgram(dir, {"fw.dsp"}).status, 1);
    const ProgramRun run = RunProgram(dir, {"/2", "/n-", "/h", "fw.dsp"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "\n\t pass 1 ...\n\t pass 2 ...\n\n\t\t writing fw.dsh\n");
    const std::string dsh = dir.Read("fw.dsh");
    // A constant taken from a later label is listed with its pass-2 value.
    dir.Write("late.dsp", "constant size = end - start;\n<200> start { nop; nop; end: return; }\n");
    ASSERT_EQ(RunProgram(dir, {"/2", "/s", "late.dsp"}).status, 0);
    const std::string dss = dir.Read("late.dss");
    EXPECT_NE(dss.find("  size                          00000008    CONS (0001)\n"),
              std::string::npos)
        << dss;
    EXPECT_NE(dss.find("  end                           00000208    GOTO (0080)\n"),
              std::string::npos)
        << dss;
    EXPECT_NE(dsh.find("0xA0000004,\n               0x002E0000,\n               0xFFFFFFFF"),
              std::string::npos)
        << dsh;
}

}  // namespace
}  // namespace talvor::assembler::testing
