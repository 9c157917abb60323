// "/e": diagnostics in the form editors and build tools read, on standard
// error, with the source line and a caret; the classic form stays the default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

using Names = std::vector<std::string>;

// One program run: a trace label, options placed before "/e", the text written as p.dsp, and the
// exact standard error expected.
struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string source;
    std::string errors;  // the whole of standard error
};

TEST(EditorDiagnostics, FileLineKindTextThenLineAndCaret) {
    const Case cases[] = {
        {"undefined name, one pass",
         {},
         "f {\n\tr1 = 5;\n    goto loop2;\n}\n",
         "p.dsp:3: error: undefined symbol loop2\n    goto loop2;\n         ^~~~~\n"},
        {"undefined name in pass 2",
         {"/2"},
         "f {\n    r1 = limit;\n}\n",
         "p.dsp:2: error: undefined symbol limit\n    r1 = limit;\n         ^~~~~\n"},
        {"duplicate label",
         {},
         "f {\nfwd: nop;\n  fwd: nop;\n}\n",
         "p.dsp:3: error: duplicate symbol fwd (first defined on line 2)\n  fwd: nop;\n  ^~~\n"},
        {"label named like a constant",
         {"/2"},
         "constant top = 4;\nf {\ntop: nop;\n}\n",
         "p.dsp:3: error: duplicate symbol top (first defined on line 1)\ntop: nop;\n^~~\n"},
        {"duplicate structure field",
         {},
         "f { struct 0 { long a, a; } s; }\n",
         "p.dsp:1: error: duplicate field name a\nf { struct 0 { long a, a; } s; }\n"
         "                       ^\n"},
        {"error at the token just read, tabs kept",
         {},
         "f {\n\tr1 <<<= 30;\n}\n",
         "p.dsp:2: error: N must be 0x1 <= N <= 0x17 (23 bits)\n\tr1 <<<= 30;\n\t        ^~\n"},
        {"syntax error at the unexpected token",
         {},
         "f {\n  nop nop;\n}\n",
         "p.dsp:2: error: expected terminating ;\n  nop nop;\n      ^~~\n"},
        {"input error at the scanning position",
         {},
         "f { /* one /* two */ }\n",
         "p.dsp:1: error: nested comments not allowed\nf { /* one /* two */ }\n"
         "             ^\n"},
        {"warning, then an error at the end of the text",
         {},
         "<102>\nf {\n",
         "p.dsp:1: warning: aligning location to 4 byte boundary\n<102>\n ^~~\n"
         "p.dsp:3: error: expected legal statement or closing function }\n\n^\n"},
    };
    // Each case gets a fresh directory, with "/e" and the file name appended after its options.
    // Status 1 and no file besides p.dsp mean a failed run writes no outputs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("p.dsp", c.source);
        std::vector<std::string> args = c.options;
        args.push_back("/e");
        args.push_back("p.dsp");
        const ProgramRun run = RunProgramSplit(dir, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, c.errors);
        // Standard output keeps only the progress lines.
        EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
        EXPECT_EQ(dir.Files(), Names{"p.dsp"});
    }
}

// Without "/e" the same faults print in the classic form on standard output.
TEST(EditorDiagnostics, ClassicFormStaysTheDefault) {
    // The same fault reads differently here: it is reported as a goto syntax error at "p.dsp(3)"
    // rather than an undefined symbol. The whole output is matched byte for byte, including the
    // control byte after the echoed line.
    TempDir dir;
    dir.Write("p.dsp", "f {\n\tr1 = 5;\n    goto loop2;\n}\n");
    const ProgramRun run = RunProgramSplit(dir, {"p.dsp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output,
              "\n\t pass 1 ...\n\np.dsp(3) : Syntax error : expected goto {rH,rH+N,M}\n\n"
              "    goto loop2\x11"
              "ERROR\n");
}

// Failures without a place in the source name the file only.
TEST(EditorDiagnostics, FailuresWithoutAPlaceNameTheFile) {
    TempDir dir;
    // Each array is 0x4000 longs, 64 KiB, so together they overrun the output buffer. That failure
    // has no source position, and the /e form names only the file.
    dir.Write("big.dsp",
              "long x[4000] = {1}; long y[4000] = {2}; long z[4000] = {3};\n"
              "long w[4000] = {4};\n");
    const ProgramRun run = RunProgramSplit(dir, {"/e", "big.dsp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "big.dsp: error: output buffer overrun\n");
    EXPECT_EQ(run.output, "\n\t pass 1 ...\n");
    EXPECT_EQ(dir.Files(), Names{"big.dsp"});
}

// A warning alone does not stop the run; the outputs are written.
TEST(EditorDiagnostics, WarningsLetTheRunFinish) {
    // The misaligned <102> only warns. The status stays 0, the warning still goes to standard
    // error, and p.dso is written beside the source.
    TempDir dir;
    dir.Write("p.dsp", "<102>\nf { return; }\n");
    const ProgramRun run = RunProgramSplit(dir, {"/e", "p.dsp"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "p.dsp:1: warning: aligning location to 4 byte boundary\n<102>\n ^~~\n");
    EXPECT_EQ(dir.Files(), (Names{"p.dso", "p.dsp"}));
}

}  // namespace
}  // namespace talvor::assembler::testing
