/*
 * Drives the constant-expression parser in two ways: through whole assemblies of "constant"
 * statements, and through ParseValue on a SourceFixture, checking the token it leaves current.
 * Numbers are hexadecimal with or without "0x". Operators of equal strength apply left to right.
 * Diagnostics are compared as exact text. Assemble2 runs two passes, so names defined later in the
 * source get their values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/expressions.h"
#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

// Each text is the right side of "constant x", with ffff defined first as 0xABCD. Under the rule
// above, "1 + 1 * 1 | 1" hands "1 * 1 | 1" to the tighter "*", which evaluates it left to right to
// 1, so x is 2 rather than 3. "10 / 3" is 0x10 / 3 = 5.
TEST(Expressions, EvaluateHexNumbersAndOperators) {
    struct Case {
        std::string text;
        uint32_t value;
    };
    const std::vector<Case> cases = {
        {"10", 0x10},
        {"0x10L", 0x10},
        {"0X1f", 0x1F},
        {"0x", 0},
        {"0xffffffff", 0xFFFFFFFF},
        {"00000001", 1},
        // Left to right at equal strength; a tighter operator groups the
        // whole rest of the expression under it.
        {"3 - 1 - 1", 1},
        {"1 + 1 * 1 | 1", 2},
        {"2 * 3 + 4", 10},
        {"4 + 2 * 3", 10},
        {"0ffff & 0f0 ^ 3", 0xF3},
        {"1 | 2 * 3", 7},
        {"(1 + 1) * 3", 6},
        {"-1", 0xFFFFFFFF},
        {"~0", 0xFFFFFFFF},
        {"1 + - 1", 0},
        {"10 / 3", 5},
        {"10 % 3", 1},
        {"0xffffffff / 2", 0x7FFFFFFF},  // unsigned
        {"1 << 24", 0x10},               // shifts take the low 5 bits: 0x24 & 31 = 4
        {"80000000 >> 1f", 1},
        {"0xffffffff + 2", 1},  // wraps
        {"ffff", 0xABCD},       // a letter starts a name, not a number
    };
    // ASSERT ends the test at the first text that fails to assemble, so an error is not followed
    // by a misleading value check.
    for (const Case& c : cases) {
        const Result result = Assemble("constant ffff = 0abcd; constant x = " + c.text + ";");
        ASSERT_TRUE(result.ok) << c.text << "\n" << result.console;
        EXPECT_EQ(result.Value("x"), c.value) << c.text;
    }
}

// "100000000" has nine hex digits, one more than a 32-bit value holds; "0x00000000F" also has
// nine, so leading zeros count. "1+-1" fails, while the spaced "1 + - 1" among the value cases
// gives 0. "-(1)" fails because unary minus must be followed by a number.
TEST(Expressions, ReportMalformedExpressions) {
    struct Case {
        std::string text;
        std::string diagnostic;
    };
    const std::vector<Case> cases = {
        {"100000000", "test.dsp(1) : Error : too many hex digits ..."},
        {"0x00000000F", "test.dsp(1) : Error : too many hex digits ..."},
        {"1 / 0", "test.dsp(1) : Error : division by zero in constant expression"},
        {"5 % (1 - 1)", "test.dsp(1) : Error : division by zero in constant expression"},
        {"1 +", "test.dsp(1) : Syntax error : expected legal hex expression"},
        {"(1", "test.dsp(1) : Syntax error : expected (N) hex expression"},
        {"-(1)", "test.dsp(1) : Syntax error : expected hex unary -N"},
        {"~ ;", "test.dsp(1) : Syntax error : expected hex unary ~N"},
        {"1+-1", "test.dsp(1) : Syntax error : expected legal constant name , or ;"},
        {"1g", "test.dsp(1) : Syntax error : expected constant name = N"},
        {"1.5", "test.dsp(1) : Syntax error : expected constant name = N"},
        {"unknown", "test.dsp(1) : Syntax error : expected constant name = N"},
    };
    for (const Case& c : cases) {
        const Result result = Assemble("constant x = " + c.text + ";");
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.Diagnostic(), c.diagnostic) << c.text;
    }
}

TEST(Expressions, ErrorKindShowsTheLineUpToTheConsumedToken) {
    const Result result = Assemble("constant a = 1,\n  b = 7 / 0, c = 2;");
    EXPECT_EQ(result.console.substr(result.console.find("\ntest.dsp")),
              "\ntest.dsp(2) : Error : division by zero in constant expression\n\n"
              "  b = 7 / 0\x11"
              "ERROR\n");
}

// "<40>" sets the location counter to 0x40, so "here" is 0x44. The fields of a struct at 0x10 are
// placed without padding: p at 0x10 and q at 0x14 (long, 4 bytes each), r at 0x18 (word, 2 bytes),
// s at 0x1A (byte), and t at 0x1B.
TEST(Expressions, TermsReadSymbolsFieldsAndTheLocationCounter) {
    const Result result = Assemble(
        "constant a = 3, b = a * 2;\n"
        "<40> constant here = . + 4;\n"
        "f { struct 10 { long p, q; word r; byte s; long t; } st;\n"
        "    emit(st.p, st.q, st.r, st.s, st.t, b, .); }\n");
    ASSERT_TRUE(result.ok) << result.console;
    EXPECT_EQ(result.Value("b"), 6u);
    EXPECT_EQ(result.Value("here"), 0x44u);
    EXPECT_EQ(result.Code(), (std::vector<uint32_t>{0x10, 0x14, 0x18, 0x1A, 0x1B, 6, 0x58}));
    // Naming a field the struct does not declare is a syntax error, not an undefined-symbol error.
    const Result bad = Assemble("f { struct 0 { long p; } st; emit(st.x); }");
    EXPECT_EQ(bad.Diagnostic(),
              "test.dsp(1) : Syntax error : expected legal structure .field reference");
}

// ParseValue takes only one term or one parenthesised group and stops before any operator that
// follows. A leading "-" is not a value, so ParseValue gives nullopt and leaves "-" as the current
// token.
TEST(Expressions, ValueTakesOneTermOrAParenthesisedExpression) {
    struct Case {
        std::string text;
        std::optional<uint32_t> value;
        std::string rest;  // the token left current
    };
    const std::vector<Case> cases = {
        {"5 + r1", 5, "+"},
        {"(5 + 1)+r1", 6, "+"},
        {"-5", std::nullopt, "-"},
    };
    for (const Case& c : cases) {
        SourceFixture fixture(c.text);
        const std::optional<ExprValue> value = ParseValue(fixture.ctx());
        EXPECT_EQ(value ? std::optional<uint32_t>(value->value) : std::nullopt, c.value) << c.text;
        EXPECT_EQ(fixture.ctx().scanner.Text(fixture.ctx().scanner.current()), c.rest) << c.text;
    }
}

// In one pass "lab" is still unknown when "c" is read, so the statement fails. In pass 2 "lab" is
// 4, after the first nop at 0, and c = 4 + 1 = 5.
TEST(Expressions, ForwardReferencesNeedTwoPassesAndResolveInTheSecond) {
    const std::string source = "constant c = lab + 1;\nf { nop; lab: nop; }\n";
    const Result one = Assemble(source);
    EXPECT_FALSE(one.ok);
    EXPECT_EQ(one.Diagnostic(), "test.dsp(1) : Syntax error : expected constant name = N");
    const Result two = Assemble2(source);
    ASSERT_TRUE(two.ok) << two.console;
    EXPECT_EQ(two.Value("c"), 5u);
    EXPECT_EQ(two.Value("lab"), 4u);

    // A chain of constants resolves one link per pass: still open in pass 2.
    const Result chain = Assemble2("constant a = b; constant b = c; constant c = 1;");
    EXPECT_FALSE(chain.ok);
    EXPECT_EQ(chain.Diagnostic(), "test.dsp(1) : Error : hexexp still unresolved on pass 2 ...");

    // A name defined nowhere is no match in pass 2.
    const Result missing = Assemble2("constant a = nowhere;");
    EXPECT_EQ(missing.Diagnostic(), "test.dsp(1) : Syntax error : expected constant name = N");

    // Division by an unresolved pass-1 stand-in is left to pass 2.
    const Result divided = Assemble2("constant q = 8 / later; constant later = 2;");
    ASSERT_TRUE(divided.ok) << divided.console;
    // Pass 2 sees later = 2, so q = 8 / 2 = 4, with no division-by-zero error.
    EXPECT_EQ(divided.Value("q"), 4u);
}

}  // namespace
}  // namespace talvor::assembler::testing
