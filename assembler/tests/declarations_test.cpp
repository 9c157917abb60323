/*
 * Tests declarations: location directives, variables with and without initialisers, fraction
 * initialisers, constants, function-local registers and structures, and the order in which symbols
 * are listed. Each test assembles a short source through the shared helpers and checks the whole
 * image, symbol values, the console text or the first diagnostic. Assemble2 cases exercise two
 * passes, where a later name is known only in pass 2 but locations and dimensions must already be
 * resolved in pass 1. Every image begins with the same first word and ends with 0xFFFFFFFF, 0,
 * with records of start address, byte count and data in between.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "assembler/tests/test_support.h"
#include "talvor.h"

namespace talvor::assembler::testing {
namespace {

using Words = std::vector<uint32_t>;

// The directive asks for 0x102, which is not a multiple of 4. The assembler warns and moves up to
// 0x104, so f takes that address and the image holds one record at 0x104 of 4 bytes: the nop's
// zero word.
TEST(Declarations, LocationDirectiveAlignsWithAWarning) {
    const Result result = Assemble("<102> f { nop; }");
    ASSERT_TRUE(result.ok) << result.console;
    EXPECT_EQ(result.Value("f"), 0x104u);
    EXPECT_EQ(result.console,
              "\n\t pass 1 ...\n\ntest.dsp(1) : Warning : aligning location to 4 byte boundary\n");
    EXPECT_EQ(result.words, (Words{0x564B5F5F, 0x104, 4, 0, 0xFFFFFFFF, 0}));
}

TEST(Declarations, VariablesLayOutDataAndReserveSpace) {
    struct Case {
        std::string source;
        Words words;  // the whole image
    };
    // The "h" case is a worked example. 12345 keeps only its low 16 bits, 0x2345, at bytes 0 and
    // 1. The empty position adds no data, so 6 lands at bytes 2 and 3, the byte 0xFF follows at 4,
    // and the record pads to 8 bytes.
    const std::vector<Case> cases = {
        // 5 bytes of which 3 given, padded to 8.
        {"byte b[5] = {1,2,3};", {0x564B5F5F, 0, 8, 0x00030201, 0, 0xFFFFFFFF, 0}},
        // Reservations emit nothing and move the location: 6 bytes round to 8.
        {"word w[3]; long x = 7;", {0x564B5F5F, 8, 4, 7, 0xFFFFFFFF, 0}},
        {"long t[] = {1,2,3}; long u[]; long v = 5;",
         {0x564B5F5F, 0, 16, 1, 2, 3, 5, 0xFFFFFFFF, 0}},
        // Low bytes, little-endian, no range check; empty positions skipped.
        {"word h[] = {12345, , 6}; byte c = 1ff;",
         {0x564B5F5F, 0, 8, 0x00062345, 0x000000FF, 0xFFFFFFFF, 0}},
        {"long e[2] = {};", {0x564B5F5F, 0, 8, 0, 0, 0xFFFFFFFF, 0}},
        // Consecutive initialised data shares one record; a gap opens another.
        {"long a = 1; long b = 2; <20> long c = 3;",
         {0x564B5F5F, 0, 8, 1, 2, 0x20, 4, 3, 0xFFFFFFFF, 0}},
        {"byte a; byte b = 9;", {0x564B5F5F, 4, 4, 9, 0xFFFFFFFF, 0}},
    };
    for (const Case& c : cases) {
        const Result result = Assemble(c.source);
        ASSERT_TRUE(result.ok) << c.source << "\n" << result.console;
        EXPECT_EQ(result.words, c.words) << c.source;
    }
    // t takes 12 bytes at 0. "u[]" reserves nothing, so u and w both sit at 12. w's 6 bytes round
    // to 8, which puts v at 20.
    const Result symbols = Assemble("long t[] = {1,2,3}; long u[]; word w[3]; long v;");
    EXPECT_EQ(symbols.Value("u"), 12u);
    EXPECT_EQ(symbols.Value("w"), 12u);
    EXPECT_EQ(symbols.Value("v"), 20u);
}

// ieee values must equal the single-precision bit patterns of the same literals, and dspf values
// must equal what TALVOR_AToDspf yields. That pattern is checked to differ from IEEE, so the two
// formats cannot be swapped unnoticed. "- 2.5", with a space, still reads as negative.
TEST(Declarations, FractionInitialisersUseTheNumberReaders) {
    const Result result = Assemble("ieee i[] = {1.5, -2, 3e-4, 1.25E+2, - 2.5}; dspf d = 1.5;");
    ASSERT_TRUE(result.ok) << result.console;
    uint32_t dsp = 0;
    ASSERT_GT(TALVOR_AToDspf("1.5", &dsp), 0);
    EXPECT_EQ(result.Code(), (Words{std::bit_cast<uint32_t>(1.5f), std::bit_cast<uint32_t>(-2.0f),
                                    std::bit_cast<uint32_t>(3e-4f), std::bit_cast<uint32_t>(125.0f),
                                    std::bit_cast<uint32_t>(-2.5f), dsp}));
    EXPECT_NE(dsp, std::bit_cast<uint32_t>(1.5f));
    // A leading dot, an exponent with no digits, a name, a fraction in a long, or one bad element
    // in a list each fail. Only the kind "Syntax error" is checked, not the full message.
    for (const std::string bad : {"ieee x = .5;", "ieee x = 1e;", "ieee x = abc;", "long x = 1.5;",
                                  "ieee x[] = {1.5, 2e};"}) {
        const Result r = Assemble(bad);
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_NE(r.Diagnostic().find("Syntax error"), std::string::npos) << bad << r.console;
    }
}

TEST(Declarations, ReportTheirSyntaxAndSemanticErrors) {
    struct Case {
        std::string source;
        std::string diagnostic;
    };
    const std::vector<Case> cases = {
        {"long v[2] = {1,2,3};", "Error : too many initializers !"},
        {"constant a = 1;\nf { a: nop; }",
         "Syntax error : expected legal non-multiply defined symbol"},
        {"f { }\nf { }", "Syntax error : expected legal non-multiply defined symbol"},
        {"long x; constant x = 1;", "Syntax error : expected legal non-multiply defined symbol"},
        {"< >", "Syntax error : expected <N>, where N = hex expression"},
        {"<>", "Syntax error : expected legal global statement"},  // "<>" is one token
        {"<100 f { }", "Syntax error : expected legal <N> location directive"},
        {"constant a 1;", "Syntax error : expected constant name ="},
        {"constant a = ;", "Syntax error : expected constant name = N"},
        {"constant a = 1 b = 2;", "Syntax error : expected legal constant name , or ;"},
        {"long a b;", "Syntax error : expected legal variable name , or ;"},
        {"long ;", "Syntax error : expected legal variable name , or ;"},
        {"long a[2;", "Syntax error : expected [N] array dimension"},
        {"long a[;", "Syntax error : expected {[N],[]} array dimension"},
        {"long a[2] = 1;", "Syntax error : expected {,,,} type initializer"},
        {"long a[2] = {1;", "Syntax error : expected legal {,,,} initializer"},
        {"long a = ;", "Syntax error : expected legal initializer"},
        {"f nop;", "Syntax error : expected legal function name { declaration"},
        {"f { nop; ", "Syntax error : expected legal statement or closing function }"},
        {"; ", "Syntax error : expected legal global statement"},
        {"f { register a = r0; }", "Syntax error : expected regname = rN  1 <= N <= 22"},
        {"f { register a r1; }", "Syntax error : expected regname = rN  1 <= N <= 22"},
        {"f { register a = r1 }", "Syntax error : expected legal regname = rN [,...]; statement"},
        {"f { register a = r1, a = r2; }",
         "Syntax error : expected legal non-multiply defined symbol"},
        {"f { struct { long a; } s; }", "Syntax error : expected legal N for struct N { ..."},
        {"f { struct 0 long a; } s; }", "Syntax error : expected struct N { ... declaration"},
        {"f { struct 0 { long a, a; } s; }",
         "Syntax error : expected non-multiply defined field name"},
        {"f { struct 0 { long 5; } s; }", "Syntax error : expected legal structure field name"},
        {"f { struct 0 { long a } s; }", "Syntax error : expected legal structure field , or ;"},
        {"f { struct 0 { a; } s; }", "Syntax error : expected struct N { data type ... } ..."},
        {"f { struct 0 { long a; } ; }",
         "Syntax error : expected legal non-multiply defined structure name"},
        {"f { struct 0 { long a; } s }",
         "Syntax error : expected legal struct N {...} name; declaration"},
    };
    for (const Case& c : cases) {
        const Result result = Assemble(c.source);
        EXPECT_FALSE(result.ok) << c.source;
        const std::string diagnostic = result.Diagnostic();
        // Cutting at ") : " drops the "test.dsp(N)" prefix, so these cases hold whichever line the
        // fault falls on.
        EXPECT_EQ(diagnostic.substr(diagnostic.find(") : ") + 4), c.diagnostic) << c.source;
    }
}

TEST(Declarations, RegisterNamesAreLocalToTheirFunction) {
    const Result ok = Assemble(
        "f { register a = r5, b = a; struct 0 { long x; } s; emit(s.x); }\n"
        "g { register a = r6; struct 4 { long x; } s; emit(s.x); }");
    ASSERT_TRUE(ok.ok) << ok.console;
    EXPECT_EQ(ok.Code(), (Words{0, 4}));
    const Result bad = Assemble("f { register count = r5; }\ng { register x = count; }");
    EXPECT_EQ(bad.Diagnostic(), "test.dsp(2) : Syntax error : expected regname = rN  1 <= N <= 22");
}

// Locations and array dimensions place everything after them, so they must be known in pass 1; a
// later label or constant is still unknown there even with two passes. In the good case n = 2 is
// defined first, and f lands at 2 * 0x10 = 0x20, since numbers are hex.
TEST(Declarations, AddressesThatMustBeKnownInPassOne) {
    const Result location = Assemble2("<lab> f { lab: nop; }");
    EXPECT_EQ(location.Diagnostic(),
              "test.dsp(1) : Error : all <N> locations must be resolved on pass 1");
    const Result dimension = Assemble2("long a[n]; constant n = 2;");
    EXPECT_EQ(dimension.Diagnostic(), "test.dsp(1) : Error : unknown array dimension");
    // Resolved in pass 1 by an earlier definition, both are fine.
    const Result ok = Assemble2("constant n = 2; long a[n]; <n * 10> f { nop; }");
    ASSERT_TRUE(ok.ok) << ok.console;
    EXPECT_EQ(ok.Value("f"), 0x20u);
}

TEST(Declarations, TwoPassConstantsTakeLaterLabels) {
    // lab sits after two 4-byte nops at 0x100, so lab is 0x108 and entry is 0x108 - 0x100 = 8. The
    // names entry, f and lab make three symbols.
    const Result result =
        Assemble2("constant entry = lab - f;\n<100> f { nop; nop; lab: return; }");
    ASSERT_TRUE(result.ok) << result.console;
    EXPECT_EQ(result.Value("entry"), 8u);
    EXPECT_EQ(result.Value("lab"), 0x108u);
    // Pass 2 reuses the pass-1 symbols: each name appears once.
    EXPECT_EQ(result.symbols.size(), 3u);
}

TEST(Declarations, SymbolsComeInBucketOrder) {
    // Buckets: "zz" 244 % 211 = 33, "a" 97, "b" 98, "ba" and "ab" both 195
    // (in the order they were defined).
    const Result result = Assemble("constant ba = 1, zz = 2, b = 3, ab = 4, a = 5;");
    ASSERT_TRUE(result.ok);
    std::vector<std::string> names;
    for (const auto& symbol : result.symbols) names.push_back(symbol.name);
    // ba and ab fall in the same bucket, so only their order of definition decides which is listed
    // first.
    EXPECT_EQ(names, (std::vector<std::string>{"zz", "a", "b", "ba", "ab"}));
}

// dsa_text renders the symbols as source text. Assembling that text must give back the same names
// with the same values.
TEST(Declarations, DsaOutputAssemblesBackToTheSameConstants) {
    const Result first = Assemble("constant k = 1234; long v = 5; f { nop; lab: return; }");
    ASSERT_TRUE(first.ok);
    const std::string dsa = formats::dsa_text(first.symbols, "test.dsp");
    const Result again = Assemble(dsa);
    ASSERT_TRUE(again.ok) << dsa << again.console;
    ASSERT_EQ(again.symbols.size(), first.symbols.size());
    for (const auto& symbol : first.symbols) EXPECT_EQ(again.Value(symbol.name), symbol.value);
}

TEST(Declarations, OutputBufferOverrunEndsTheRun) {
    // 0xffffffff longs cannot fit, so the run stops in pass 1 with a bare message that names no
    // file or line.
    const Result result = Assemble("long x[0xffffffff] = {1};");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.console, "\n\t pass 1 ...\nERROR: output buffer overrun\n");
    // Exactly full is fine: magic, one header, terminator and data = 65520.
    const uint32_t data_words = (65520 - 4 - 8 - 8) / 4;
    char source[64];
    std::snprintf(source, sizeof source, "long x[%x] = {1};", data_words);
    EXPECT_TRUE(Assemble(source).ok);
    std::snprintf(source, sizeof source, "long x[%x] = {1};", data_words + 1);
    EXPECT_FALSE(Assemble(source).ok);
}

}  // namespace
}  // namespace talvor::assembler::testing
