// Absurdly deep nesting ends in a diagnostic, never in a stack overflow, and
// nesting as deep as the limit still assembles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

// Reserves the full size up front, because the cases build sources from hundreds of thousands of
// copies; a count of 0 gives an empty string.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// With "\n" as the separator, each "(" sits on its own line, so the error is reported many lines
// down. That is why the expected diagnostics below start at ") : Error", skipping the file name
// and line number.
std::string NestedParentheses(int depth, const std::string& separator) {
    return "constant a = " + Repeat("(" + separator, depth) + "1" + Repeat(")", depth) + ";\n";
}

std::string NestedIfs(int depth) {
    return "f {\n" + Repeat("if (eq) {\n", depth) + "nop;\n" + Repeat("}\n", depth) + "}\n";
}

std::string NestedBlocks(int depth) {
    return "f {\n" + Repeat("{\n", depth) + "nop;\n" + Repeat("}\n", depth) + "}\n";
}

// Each source is assembled with /1 and again with /2. Each run must exit with status 1, print the
// diagnostic, and leave only the source in the directory. Only the first 400 characters of the
// output are shown on failure.
TEST(Nesting, TooDeepIsAnErrorNotACrash) {
    struct Case {
        const char* what;
        std::string source;
        const char* diagnostic;
    };
    const char* const kExpression =
        ") : Error : expression nested too deeply (more than 256 parentheses)";
    const char* const kStatements =
        ") : Error : statements nested too deeply (more than 256 levels)";
    const Case cases[] = {
        {"parentheses one per line", NestedParentheses(200000, "\n"), kExpression},
        {"parentheses on one line", NestedParentheses(200000, ""), kExpression},
        {"parentheses in a value", "f { r1 = " + Repeat("(", 300) + "1" + Repeat(")", 300) + "; }",
         kExpression},
        {"nested ifs", NestedIfs(100000), kStatements},
        {"nested blocks", NestedBlocks(100000), kStatements},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("deep.dsp", c.source);
        // The limit must stop both the one-pass and the two-pass run before any output file is
        // written.
        for (const char* passes : {"/1", "/2"}) {
            const ProgramRun run = RunProgram(dir, {passes, "deep.dsp"});
            EXPECT_EQ(run.status, 1) << run.output.substr(0, 400);
            EXPECT_NE(run.output.find(c.diagnostic), std::string::npos)
                << run.output.substr(0, 400);
            EXPECT_EQ(dir.Files(), std::vector<std::string>{"deep.dsp"});
        }
    }
}

// 256 parentheses pass and 257 fail. For blocks, 255 pass but 256 fail, one fewer than the
// parenthesis limit. The 127 ifs make 254 levels.
TEST(Nesting, AsDeepAsTheLimitAssembles) {
    const Result parentheses = Assemble(NestedParentheses(256, ""));
    EXPECT_TRUE(parentheses.ok) << parentheses.console.substr(0, 400);
    EXPECT_EQ(parentheses.Value("a"), 1u);
    // Each "if (eq) {" is two levels: the if and its block.
    const Result ifs = Assemble(NestedIfs(127));
    EXPECT_TRUE(ifs.ok) << ifs.console.substr(0, 400);
    const Result blocks = Assemble(NestedBlocks(255));
    EXPECT_TRUE(blocks.ok) << blocks.console.substr(0, 400);
    EXPECT_FALSE(Assemble(NestedBlocks(256)).ok);
    EXPECT_FALSE(Assemble(NestedParentheses(257, "")).ok);
}

}  // namespace
}  // namespace talvor::assembler::testing
