// The options for build tools and editors: an output directory, every
// error in one run, the listing with source lines, --version. Without them
// the program behaves exactly as before (the other suites check that).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

using Names = std::vector<std::string>;

// Three faults in one file: an undefined name, a missing operand, an
// unknown statement in a nested block, a bad initialiser after the function.
const char* const kThreeFaults =
    "<0>\n"
    "f {\n"
    "    goto nowhere;\n"
    "\tr1 = = 3;\n"
    "    r2 = 5;\n"
    "    if (r2 > 3) {\n"
    "      bogus stuff;\n"
    "    }\n"
    "}\n"
    "long x = ;\n"
    "long y = 1;\n";

// With "/e" each diagnostic takes three lines on standard error: "file:line:column: error:
// message", the source line, and a caret with one "~" per further character of the token. A tab
// counts as one column and is copied into the caret line so the caret stays aligned: in "\tr1 = =
// 3;" the second "=" is column 7. The run reports four diagnostics here, not three.
TEST(KeepGoing, EditorStyleReportsEveryErrorWithItsColumn) {
    TempDir dir;
    dir.Write("p.dsp", kThreeFaults);
    // "--max-errors 0" means no limit, so every diagnostic in the file is reported.
    const ProgramRun run = RunProgramSplit(dir, {"/e", "--max-errors", "0", "p.dsp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "p.dsp:3:10: error: undefined symbol nowhere\n    goto nowhere;\n         ^~~~~~~\n"
              "p.dsp:4:7: error: expected rD = ... cau type expression\n\tr1 = = 3;\n\t     ^\n"
              "p.dsp:7:13: error: expected legal statement or label:\n      bogus stuff;\n"
              "            ^~~~~\n"
              "p.dsp:10:10: error: expected legal initializer\nlong x = ;\n         ^\n"
              "p.dsp: 4 errors, nothing written\n");
    // A failed run leaves only the source in the directory: no object, listing or symbol file.
    EXPECT_EQ(dir.Files(), Names{"p.dsp"});
}

// Without "/e" the diagnostics use the "file(N) : kind : message" form, with the source cut off
// after the offending token and marked "\x11ERROR". The "=" form of "--max-errors" is accepted
// too.
TEST(KeepGoing, StopsAtTheLimitAndSaysSo) {
    TempDir dir;
    dir.Write("p.dsp", kThreeFaults);
    const ProgramRun run = RunProgramSplit(dir, {"--max-errors=2", "p.dsp"});
    EXPECT_EQ(run.status, 1);
    // With the limit at 2, the run ends after the second diagnostic and the closing line names the
    // limit. Without "/e" the first fault reads as a syntax error in the goto, not as an undefined
    // symbol.
    EXPECT_EQ(run.output,
              "\n\t pass 1 ...\n"
              "\np.dsp(3) : Syntax error : expected goto {rH,rH+N,M}\n\n    goto nowhere\x11"
              "ERROR\n"
              "\np.dsp(4) : Syntax error : expected rD = ... cau type expression\n\n\tr1 = =\x11"
              "ERROR\n"
              "\np.dsp: 2 errors, stopped at the limit of --max-errors, nothing written\n");
    EXPECT_EQ(dir.Files(), Names{"p.dsp"});
}

// A clean source assembles the same with the keep-going switch; a two-pass
// run with errors in pass 1 does not repeat them in pass 2; a fault inside
// a comment ends the run there.
TEST(KeepGoing, CleanSourcesTwoPassesAndInputErrors) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string source;
        int status;
        std::string errors;
    };
    const Case cases[] = {
        {"clean source", {"/e", "--max-errors", "5"}, "<0>\nf { r1 = 5; }\n", 0, ""},
        {"two passes",
         {"/e", "/2", "--max-errors", "0"},
         "f {\n  goto later;\n  r1 = = 1;\n}\n",
         1,
         "p.dsp:3:8: error: expected rD = ... cau type expression\n  r1 = = 1;\n       ^\n"
         "p.dsp: 1 error, nothing written\n"},
        {"input error",
         {"/e", "--max-errors", "0"},
         "f {\n r1 = = 1;\n /* a /* b */\n r2 = = 1;\n}\n",
         1,
         "p.dsp:2:7: error: expected rD = ... cau type expression\n r1 = = 1;\n      ^\n"
         "p.dsp:3:9: error: nested comments not allowed\n /* a /* b */\n        ^\n"
         "p.dsp: 2 errors, nothing written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("p.dsp", c.source);
        // The file name goes last, after every switch of the case.
        std::vector<std::string> args = c.args;
        args.push_back("p.dsp");
        const ProgramRun run = RunProgramSplit(dir, args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, c.errors);
    }
}

// The same words as the plain listing, each run of them under the line
// that made it.
TEST(SourceListing, PutsEachSourceLineAboveItsWords) {
    TempDir dir;
    dir.Write("p.dsp", "long v = 12345678;\n<100>\nf {\n    r1 = 5;\n\n    r2 = r1 + 1;\n}\n");
    ASSERT_EQ(RunProgram(dir, {"/l", "p.dsp"}).status, 0);
    const std::string plain = dir.Read("p.dsl");
    ASSERT_EQ(RunProgram(dir, {"--source-listing", "p.dsp"}).status, 0);
    const std::string with_source = dir.Read("p.dsl");
    // The expected text reuses parts of the plain listing. It takes the rest of the "[12345678] "
    // line, starting 11 characters after the find (the length of that marker), and everything from
    // "  000104:" on. So only the inserted "line N:" headings can differ between the two listings.
    EXPECT_EQ(with_source,
              "Listing file from p.dsp\n\n"
              " Record at 000000, nbytes = 0x00000004\n\n"
              "        line 1: long v = 12345678;\n"
              "  000000:[12345678] " +
                  plain.substr(plain.find("[12345678] ") + 11,
                               plain.find('\n', plain.find("[12345678] ")) -
                                   plain.find("[12345678] ") - 11) +
                  "\n\n"
                  " Record at 000100, nbytes = 0x00000008\n\n"
                  "        line 4:     r1 = 5;\n"
                  "  000100:[C0010005] r1e = 0x000005\n"
                  "        line 6:     r2 = r1 + 1;\n" +
                  plain.substr(plain.find("  000104:")));
}

TEST(OutputDirectory, WritesThereNamedAfterTheFileName) {
    TempDir dir;
    dir.Write("p.dsp", "<0>\nf { r1 = 5; }\n");
    // A run in the directory itself gives the reference object and listing that each
    // output-directory spelling must match.
    ASSERT_EQ(RunProgram(dir, {"/l", "/s", "p.dsp"}).status, 0);
    const std::string dso = dir.Read("p.dso");
    const std::string dsl = dir.Read("p.dsl");
    // There are three spellings of the directory: "-o" with a separate value, "--output-dir=", and
    // "-o" joined to its value. The last one names the source through "../<dir>/p.dsp", yet the
    // files still land in out/a as "p.*", named after the file name alone.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", "out/a", "/l", "/s", "p.dsp"},
          std::vector<std::string>{"/l", "--output-dir=out/a", "/s", "p.dsp"},
          std::vector<std::string>{"/l", "/s", "-oout/a",
                                   "../" + dir.path().filename().string() + "/p.dsp"}}) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        // Deleting "out" before each run means the program itself must create both "out" and
        // "out/a".
        std::filesystem::remove_all(dir.path() / "out");
        const ProgramRun run = RunProgram(dir, args);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("writing out/a/p.dso"), std::string::npos) << run.output;
        EXPECT_EQ(dir.Read("out/a/p.dso"), dso);
        EXPECT_TRUE(dir.Has("out/a/p.dss"));
        // The listing names the source as typed; the words are the same.
        const std::string listed = dir.Read("out/a/p.dsl");
        // Everything after the first line must match, because only the first line of the listing
        // holds the source path as typed.
        EXPECT_EQ(listed.substr(listed.find('\n')), dsl.substr(dsl.find('\n')));
    }
}

TEST(CommandLine, VersionAndOptionMistakes) {
    TempDir dir;
    dir.Write("p.dsp", "f { }\n");
    const ProgramRun version = RunProgram(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    // "rfind(prefix, 0) == 0" is true only when the output starts with the prefix.
    EXPECT_EQ(version.output.rfind("quillon (TALVOR kit) ", 0), 0u) << version.output;
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"-l", "p.dsp"}, "ERROR: unknown option -l (the switches begin with /, e.g. /l)"},
        {{"p.dsp", "-o"}, "ERROR: option -o needs a value"},
        {{"--max-errors", "many", "p.dsp"},
         "ERROR: option --max-errors needs a count (0 for no limit), not many"},
        {{"--output", "x", "p.dsp"}, "ERROR: unknown option --output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const ProgramRun run = RunProgram(dir, c.args);
        EXPECT_EQ(run.status, 1);
        // Each option mistake prints its message, a blank line and then the usage text, and exits
        // with status 1.
        EXPECT_EQ(run.output.rfind(c.problem + "\n\nUSAGE:", 0), 0u) << run.output;
    }
    // No mistaken command line writes any file.
    EXPECT_EQ(dir.Files(), Names{"p.dsp"});
}

}  // namespace
}  // namespace talvor::assembler::testing
