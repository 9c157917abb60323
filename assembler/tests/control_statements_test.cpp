// Conditions, if/else, while, for, loop, do and iff: the layout of each
// construct, its patched branches and every error.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

using Words = std::vector<uint32_t>;

Options NopsOff() {
    Options options;
    options.auto_nops = false;
    return options;
}

// "emit(1, 2, ..., n);": the words 1 to n in one statement (numbers are hex).
std::string EmitWords(int n) {
    std::string text = "emit(";
    char number[16];
    for (int i = 1; i <= n; ++i) {
        std::snprintf(number, sizeof number, "%s0%x", i > 1 ? ", " : "", i);
        text += number;
    }
    return text + ");";
}

TEST(ControlStatements, Conditions) {
    ExpectWords({
        // A flag: branch on the complement over the body, then the nop.
        {"if (eq) nop;", {0x008F0004, 0, 0}},
        {"if (ireq2_hi) nop;", {0x05CF0004, 0, 0}},
        {"if (auc) nop;", {0x022F0004, 0, 0}},
        {"if (==) nop;", {0x008F0004, 0, 0}},
        // A comparison: compare, branch, then the delay-slot word.
        {"if (r1 > 0) nop;", {0x9AE10000, 0x01AF0004, 0, 0}},
        {"if (r1 != r2) nop;", {0x98E10040, 0x00AF0004, 0, 0}},
        {"if (r1 <= 10, r3++) nop;", {0x9AE10010, 0x018F0004, 0x980302E0, 0}},
        {"if (r1++ >= r2) nop;", {0x98E10040, 0x016F0004, 0x980102E0, 0}},
        // The step replaces the nop in the delay slot.
        {"while (r1-- > 0) nop;", {0x9AE10000, 0x01AF000C, 0x988102E0, 0, 0xBFEFFFE8, 0}},
        {"while (r1 != r2, r3++) nop;", {0x98E10040, 0x00AF000C, 0x980302E0, 0, 0xBFEFFFE8, 0}},
    });
    ExpectWords({{"if (eq) nop;", {0x008F0000, 0}}}, NopsOff());
}

TEST(ControlStatements, IfElseWhileFor) {
    ExpectWords({
        {"if (eq) nop; else nop;", {0x008F000C, 0, 0, 0xA00F0004, 0, 0}},
        {"if (eq) { nop; nop; } else { }", {0x008F0010, 0, 0, 0, 0xA00F0000, 0}},
        {"while (eq) { }", {0x008F0008, 0, 0xBFEFFFF0, 0}},
        // The increment sits in the delay slot of the jump back.
        {"for (r1 = 0; r1 < 10; r1++) nop;",
         {0xC0010000, 0x9AE10010, 0x014F000C, 0, 0, 0xBFEFFFE8, 0x980102E0}},
        {"for (r1 = 0, r2 = r3; eq; ) nop;",
         {0xC0010000, 0x98020A03, 0x008F000C, 0, 0, 0xBFEFFFEC, 0}},
        // An increment of several words runs after the body, its last word
        // in the slot.
        {"for (; eq; r1 <<<= 2) nop;", {0x008F0010, 0, 0, 0x99610020, 0xBFEFFFE8, 0x99610020}},
    });
    // The slot word of "for" is there whatever the nop setting.
    ExpectWords({{"for (; eq; ) nop;", {0x008F0008, 0, 0xBFEFFFF0, 0}}}, NopsOff());
}

TEST(ControlStatements, LoopAndDo) {
    ExpectWords({
        {"loop { nop; } while (r2-- >= 0);", {0, 0x0C4FFFF4, 0}},
        {"loop nop; while (r15-- >= 0);", {0, 0x0E2FFFF4, 0}},
        {"do 4 { nop; nop; }", {0x8C010003, 0, 0}},
        {"do r5 + 1 nop;", {0x8C200005, 0}},
        {"do r22+1 nop;", {0x8C20001D, 0}},
        {"do 800 nop;", {0x8C0007FF, 0}},
        {"do (1) return;", {0x8C010000, 0x002E0000, 0}},
    });
    // The longest body: 32 words, K = 31.
    Words longest = {0x8C1F0000};
    for (uint32_t i = 1; i <= 32; ++i) longest.push_back(i);
    ExpectWords({{"do 1 { " + EmitWords(32) + " }", longest}});
}

TEST(ControlStatements, Iff) {
    ExpectWords({
        {"iff (eq) r3 = r1 + r2;", {0x98035C41}},
        {"iff (<) r1 = r2;", {0x9801BE02}},
        {"iff (ls) r1 = -r2;", {0x98A1F440}},
        {"iff (pl) r1++;", {0x980126E0}},
        // Only the last word of an expansion becomes conditional.
        {"iff (lt) r2 <<<= 2;", {0x99620040, 0x9962B440}},
    });
}

TEST(ControlStatements, ForwardBranchesPatchedInPassTwo) {
    // A forward "goto" inside an if, two passes.
    const Result result = Assemble2("f { if (eq) { goto out; } nop; out: return; }");
    ASSERT_TRUE(result.ok) << result.console;
    EXPECT_EQ(result.Code(), (Words{0x008F0008, 0, 0xA0000014, 0, 0, 0x002E0000, 0}));
}

TEST(ControlStatements, DoCountMayComeFromALaterConstant) {
    const Result result = Assemble2("f { do n { nop; } } constant n = 4;");
    ASSERT_TRUE(result.ok) << result.console;
    EXPECT_EQ(result.Code(), (Words{0x8C000003, 0}));
    // Known in pass 2 and out of range: still an error.
    EXPECT_EQ(Assemble2("f { do n { nop; } } constant n = 0;").Diagnostic(),
              "test.dsp(1) : Error : repeat count N must be 0x1 <= N <= 0x800");
}

TEST(ControlStatements, ReportTheirErrors) {
    ExpectErrors({
        {"iff (eq) r1 = 5;", "Error : register arithmetic only with iff"},
        {"iff (eq) r1 -= 3;", "Error : register arithmetic only with iff"},
        {"iff (eq) r1 = *r2;", "Error : register arithmetic only with iff"},
        {"iff (auc) r1++;", "Syntax error : expected iff ( cacond )"},
        {"iff eq r1++;", "Syntax error : expected iff ( cacond )"},
        {"iff (eq) ;", "Syntax error : expected iff ( cacond ) cau_reg_exp"},
        {"do 0 nop;", "Error : repeat count N must be 0x1 <= N <= 0x800"},
        {"do 801 nop;", "Error : repeat count N must be 0x1 <= N <= 0x800"},
        {"do 2 { }", "Error : too few instruction in do loop"},
        {"do 2 { " + EmitWords(33) + " }", "Error : too many instructions in do loop"},
        {"do 2 { do 2 nop; }", "Error : cannot nest do loops"},
        {"do 2 { if (eq) nop; }", "Error : no conditionals or calls inside do loops"},
        {"do 2 { while (eq) nop; }", "Error : no conditionals or calls inside do loops"},
        {"do 2 { for (; eq; ) nop; }", "Error : no conditionals or calls inside do loops"},
        {"do 2 { loop nop; while (r1-- >= 0); }",
         "Error : no conditionals or calls inside do loops"},
        {"do 2 { call r1; }", "Error : no conditionals or calls inside do loops"},
        {"do r1 nop;", "Syntax error : expected do rS+1 {...}"},
        {"do ;", "Syntax error : expected do {rS+1,(N)}"},
        {"do 2 }", "Syntax error : expected do {rS+1,(N)} {...}"},
        {"loop }", "Error : illegal loop while"},
        {"loop nop; until", "Syntax error : expected loop {...} while (rM-- >= 0);"},
        {"loop nop; while (r1 >= 0);", "Syntax error : expected loop {...} while (rM-- >= 0);"},
        {"if (r1++ > 0, r2++) nop;", "Error : no ++ or -- with , post expression"},
        {"if (r1 > 0, ) nop;", "Syntax error : expected cau expression"},
        {"if (r1 0) nop;", "Syntax error : expected rD[++,--] {>,<,>=,<=,!=,==} {rS,N}"},
        {"if (r1 > ) nop;", "Syntax error : expected rD[++,--] relop {rS,N}"},
        {"if (foo) nop;", "Syntax error : expected if ( cond )"},
        {"if eq nop;", "Syntax error : expected if ( cond ) {...}"},
        {"if (eq nop;", "Syntax error : expected if ( cond ) {...}"},
        {"if (eq) }", "Syntax error : expected if ( cond )"},
        {"if (eq) nop; else }", "Syntax error : expected else {...}"},
        {"while eq", "Syntax error : expected while ( cond )"},
        {"while (eq) }", "Syntax error : expected while ( cond ) {...}"},
        {"for eq", "Syntax error : expected for ( ..."},
        {"for (r1 = 0 eq", "Syntax error : expected for ( init ; ..."},
        {"for (; eq )", "Syntax error : expected for ( init ; cond ; ..."},
        {"for (; eq; r1++ nop", "Syntax error : expected for ( init ; cond ; inc ) ..."},
        {"for (; eq; ) }", "Syntax error : expected for ( init ; cond ; inc ) {...}"},
    });
}

}  // namespace
}  // namespace talvor::assembler::testing
