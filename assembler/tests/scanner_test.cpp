/*
 * Checks the scanner's token kinds and texts, line numbers and line texts, comment diagnostics,
 * the trace, and sources that pass the input buffer's refill point. Each direct test uses a
 * SourceFixture, which has already started the scanner, and walks it by reading current() and then
 * Consume() until AtEnd(). Mark, Restore and Release bracket a stretch of consumed tokens: Restore
 * returns to the marked token, while Release keeps the current position. The diagnostic and trace
 * tests go through the whole assembler to see how scanner output reaches the console.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

using Tokens = std::vector<std::pair<int, std::string>>;

// Pairs each token's kind with its text until the scanner reports the end; an empty source gives
// no pairs.
Tokens ScanAll(const std::string& source) {
    SourceFixture fixture(source);
    Scanner& scanner = fixture.ctx().scanner;
    Tokens tokens;
    while (!scanner.AtEnd()) {
        tokens.emplace_back(scanner.current().kind, std::string(scanner.Text(scanner.current())));
        scanner.Consume();
    }
    return tokens;
}

TEST(Scanner, CutsTokensByKind) {
    struct Case {
        std::string source;
        Tokens tokens;
    };
    const std::vector<Case> cases = {
        {"abc_1 _x9", {{0x10, "abc_1"}, {0x10, "_x9"}}},
        {"0x1F 9zz_ 10L", {{0x40, "0x1F"}, {0x40, "9zz_"}, {0x40, "10L"}}},
        {"1.5 2.5e-3 1.25E+2 3.e4",
         {{0x80, "1.5"}, {0x80, "2.5e-3"}, {0x80, "1.25E+2"}, {0x80, "3.e4"}}},
        // A number followed by "." and anything else stops before the ".".
        {"1.x", {{0x40, "1"}, {0x20, "."}, {0x10, "x"}}},
        {"3e-4", {{0x40, "3e"}, {0x20, "-"}, {0x40, "4"}}},
        // Operator characters run together; "*" and "." only start a run.
        {"r1 = -r2", {{0x10, "r1"}, {0x20, "="}, {0x20, "-"}, {0x10, "r2"}}},
        {"r1=-r2", {{0x10, "r1"}, {0x20, "=-"}, {0x10, "r2"}}},
        {"*r3++ +", {{0x20, "*"}, {0x10, "r3"}, {0x20, "++"}, {0x20, "+"}}},
        {"*r3+++", {{0x20, "*"}, {0x10, "r3"}, {0x20, "+++"}}},
        {"** ..", {{0x20, "*"}, {0x20, "*"}, {0x20, "."}, {0x20, "."}}},
        {"&~= <<< >>=", {{0x20, "&~="}, {0x20, "<<<"}, {0x20, ">>="}}},
        {"(){}[];,:",
         {{0, "("},
          {0, ")"},
          {0, "{"},
          {0, "}"},
          {0, "["},
          {0, "]"},
          {0, ";"},
          {0, ","},
          {0, ":"}}},
        {"a\x80"
         "b",
         {{0x10, "a"}, {0, "\x80"}, {0x10, "b"}}},
        {"a /* x\n y */ b", {{0x10, "a"}, {0x10, "b"}}},
        {"a/b", {{0x10, "a"}, {0x20, "/"}, {0x10, "b"}}},
        {"a\x1A b c", {{0x10, "a"}}},  // the end-of-text byte ends the text
        {"", {}},
    };
    // Every case runs even after one fails, and each failure is tagged with its source.
    for (const Case& c : cases) {
        EXPECT_EQ(ScanAll(c.source), c.tokens) << c.source;
    }
}

TEST(Scanner, CountsLinesThroughBlanksAndComments) {
    SourceFixture fixture("a\r\n/* one\ntwo\n*/ b\n\n  c");
    Scanner& scanner = fixture.ctx().scanner;
    std::vector<int> lines;
    std::vector<std::string> line_texts;
    while (!scanner.AtEnd()) {
        lines.push_back(scanner.current().line);
        line_texts.emplace_back(scanner.LineUpTo(scanner.current()));
        scanner.Consume();
    }
    EXPECT_EQ(lines, (std::vector<int>{1, 4, 6}));
    EXPECT_EQ(line_texts, (std::vector<std::string>{"a", "*/ b", "  c"}));
}

TEST(Scanner, CommentFaultsAreInputErrorsAtTheScanningPosition) {
    const Result nested = Assemble("f {\n  /* a /* b */ */ nop; }");
    EXPECT_FALSE(nested.ok);
    EXPECT_EQ(nested.console,
              "\n\t pass 1 ...\n\ntest.dsp(2) : Input error: nested comments not allowed\n\n"
              "  /* a /*\x11"
              "ERROR\n");
    const Result open = Assemble("f { nop; }\n/* never closed\n");
    EXPECT_FALSE(open.ok);
    EXPECT_EQ(open.Diagnostic(), "test.dsp(3) : Input error: comment runs into EOF");
}

TEST(Scanner, TraceShowsEveryConsumedToken) {
    Options options;
    options.trace = true;
    const Result result = Assemble("f { nop; }", options);
    ASSERT_TRUE(result.ok);
    // Tokens appear in the order they were consumed, each kind shown as two hex digits.
    EXPECT_NE(result.console.find("  type = 0x10  token = f\n"
                                  "  type = 0x00  token = {\n"
                                  "  type = 0x10  token = nop\n"
                                  "  type = 0x00  token = ;\n"
                                  "  type = 0x00  token = }\n"),
              std::string::npos)
        << result.console;
}

// Sources larger than the input buffer stream through it; a statement that
// straddles the refill must read whole and diagnostics must still show
// their line.
TEST(Scanner, SourceStreamsThroughTheBufferRefill) {
    std::string source;
    int line = 1;
    // Each line sets cN to N. The loop stops at the first size of at least 65480, which stays
    // below the 65510 reached by the padding.
    while (source.size() < 65480) {
        source += "constant c" + std::to_string(line) + " = " + std::to_string(line) + ";\n";
        ++line;
    }
    // Pad so that the next statement starts a few bytes before the refill.
    source += std::string(65510 - source.size(), ' ');
    source += "constant straddling_name = 12345678;\n";
    const int straddle_line = line;
    source += "f { return; }\n";
    const Result ok = Assemble(source);
    ASSERT_TRUE(ok.ok) << ok.console.substr(0, 400);
    // Numbers without "0x" read as hexadecimal, so 12345678 gives 0x12345678, and a constant c2000
    // = 2000 would hold 0x2000.
    EXPECT_EQ(ok.Value("straddling_name"), 0x12345678u);
    EXPECT_EQ(ok.Value(std::string("c").append(std::to_string(line - 1))),
              static_cast<uint32_t>(std::stoul(std::to_string(line - 1), nullptr, 16)));
    EXPECT_EQ(ok.Code(), (std::vector<uint32_t>{0x002E0000, 0}));

    const Result bad = Assemble(source + "g { nop nop; }\n");
    EXPECT_FALSE(bad.ok);
    // The straddling constant is on straddle_line, f is on the next line, and the appended g is
    // one line after that.
    EXPECT_EQ(bad.Diagnostic(), "test.dsp(" + std::to_string(straddle_line + 2) +
                                    ") : Syntax error : expected terminating ;");
    EXPECT_NE(bad.console.find("\n\ng { nop nop\x11"
                               "ERROR\n"),
              std::string::npos);

    // Two passes reread the stream from its start.
    EXPECT_EQ(Assemble2(source).words, ok.words);
}

TEST(Scanner, LineLongerThanTheBufferIsReportedNotOverrun) {
    const Result result = Assemble("constant a = 1" + std::string(70000, ' ') + ";");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.Diagnostic(),
              "test.dsp(1) : Input error: source line too long for the input buffer");
}

}  // namespace
}  // namespace talvor::assembler::testing

namespace talvor::assembler::testing {
namespace {

TEST(Scanner, MarkAndRestoreBacktrackAcrossARefill) {
    // "delta" straddles the end of the first buffer load, so reaching it
    // refills the buffer after the mark; Restore must still find "alpha".
    std::string source(65500, ' ');
    source += "\nalpha\nbeta gamma delta end";  // the mark is a line before the refill
    SourceFixture fixture(source);
    Scanner& scanner = fixture.ctx().scanner;
    ASSERT_EQ(scanner.Text(scanner.current()), "alpha");
    scanner.Mark();
    for (int i = 0; i < 3; ++i) scanner.Consume();
    EXPECT_EQ(scanner.Text(scanner.current()), "delta");
    // Restore returns to alpha even though consuming up to delta reloaded the buffer, and alpha's
    // line text is available again.
    scanner.Restore();
    EXPECT_EQ(scanner.Text(scanner.current()), "alpha");
    EXPECT_EQ(scanner.LineUpTo(scanner.current()), "alpha");
    scanner.Consume();
    scanner.Mark();
    scanner.Consume();
    // Release drops the mark without moving back, so current stays on gamma with beta as previous.
    scanner.Release();
    EXPECT_EQ(scanner.Text(scanner.current()), "gamma");
    EXPECT_EQ(scanner.Text(scanner.previous()), "beta");
    scanner.Consume();
    scanner.Consume();
    EXPECT_EQ(scanner.Text(scanner.current()), "end");
}

}  // namespace
}  // namespace talvor::assembler::testing
