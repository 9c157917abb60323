/*
 * Checks the words emitted for statements inside a function f: keyword statements, automatic nops
 * and their option, the return-address word after a call, label addresses, forward jumps that need
 * a second pass, and syntax diagnostics. Each case assembles a fresh source and compares
 * Result::Code() or the text of the first diagnostic line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

using Words = std::vector<uint32_t>;

// Switches automatic nops off, so only the statements' own words remain.
Options NopsOff() {
    Options options;
    options.auto_nops = false;
    return options;
}

TEST(Statements, KeywordStatementsEncode) {
    struct Case {
        std::string body;
        Words code;
    };
    // emit reads 12345678 as hexadecimal, skips an empty argument, turns -1 into 0xFFFFFFFF and
    // evaluates 3 * 4 to 0xC. nops_off leaves the first return bare, while the return after
    // nops_on gets its nop.
    const std::vector<Case> cases = {
        {"nop;", {0}},
        {"return;", {0x002E0000, 0}},
        {"ireturn;", {0x003E0000, 0}},
        {"nops_off; return; nops_on; return;", {0x002E0000, 0x002E0000, 0}},
        {"emit(1, , 2);", {1, 2}},
        {"emit();", {}},
        {"emit(12345678, -1, 3 * 4);", {0x12345678, 0xFFFFFFFF, 0xC}},
        {"; { nop; { ; nop; } }", {0, 0}},
        {"goto r5 + 0x1234;", {0xA0051234, 0}},
        {"goto r15;", {0xA0110000, 0}},  // r15 has the register code 17
        {"goto pc + -8;", {0xBFEFFFF8, 0}},
        {"goto 123456;", {0xA2403456, 0}},
        {"call r5;", {0x11C50000, 0xC00E0008}},
        {"call r5 + (10);", {0x11C50010, 0xC00E0008}},
    };
    for (const Case& c : cases) {
        const Result result = Assemble("f { " + c.body + " }");
        ASSERT_TRUE(result.ok) << c.body << "\n" << result.console;
        EXPECT_EQ(result.Code(), c.code) << c.body;
    }
}

TEST(Statements, AutomaticNopsFollowTheOptionAndResetEachPass) {
    EXPECT_EQ(Assemble("f { return; }", NopsOff()).Code(), (Words{0x002E0000}));
    EXPECT_EQ(Assemble("f { nop; goto r1; }", NopsOff()).Code(), (Words{0, 0xA0010000}));
    // nops_on at the end of pass 1 must not carry into pass 2.
    Options two = NopsOff();
    two.passes = 2;
    EXPECT_EQ(Assemble("f { return; nops_on; return; }", two).Code(),
              (Words{0x002E0000, 0x002E0000, 0}));
}

TEST(Statements, CallLoadsTheReturnAddressAfterTheCall) {
    // <100> places g at 0x100, and its return and nop fill 0x100 and 0x104, so f starts at 0x108.
    const Result result = Assemble("<100> g { return; } f { call g; }");
    ASSERT_TRUE(result.ok) << result.console;
    // The call at 0x108; r14 = 0x108 + 8.
    EXPECT_EQ(result.Code(), (Words{0x002E0000, 0, 0xE00E0100, 0xC00E0110}));
    // The slot word is there with automatic nops off as well.
    EXPECT_EQ(Assemble("g { } f { call g; }", NopsOff()).Code(), (Words{0xE00E0000, 0xC00E0008}));
}

TEST(Statements, LabelsMarkTheNextInstruction) {
    // <10> puts the first nop at 0x10, so both labels take 0x14, the address of the second nop.
    const Result result = Assemble("<10> f { nop; top: here: nop; goto top; }");
    ASSERT_TRUE(result.ok) << result.console;
    EXPECT_EQ(result.Value("top"), 0x14u);
    EXPECT_EQ(result.Value("here"), 0x14u);
    EXPECT_EQ(result.Code(), (Words{0, 0, 0xA0000014, 0}));
}

TEST(Statements, ForwardJumpNeedsTwoPasses) {
    const std::string source = "f {\n  goto done;\n  nop;\ndone:\n  return;\n}\n";
    const Result one = Assemble(source);
    EXPECT_FALSE(one.ok);
    EXPECT_EQ(one.Diagnostic(), "test.dsp(2) : Syntax error : expected goto {rH,rH+N,M}");
    const Result two = Assemble2(source);
    ASSERT_TRUE(two.ok) << two.console;
    EXPECT_EQ(two.Code(), (Words{0xA000000C, 0, 0, 0x002E0000, 0}));
    EXPECT_NE(two.console.find("\t pass 1 ...\n\t pass 2 ...\n"), std::string::npos);
}

TEST(Statements, SyntaxErrorPrintsTheLineUpToTheBadToken) {
    const std::string source =
        "f {\n nop;\n nop;\n nop;\n nop;\n nop;\n  nop; return nop; nop;\n}\n";
    const Result result = Assemble(source);
    EXPECT_FALSE(result.ok);
    // The printed line stops at the token that broke the statement, the nop after return, and
    // keeps its leading blanks.
    EXPECT_EQ(result.console,
              "\n\t pass 1 ...\n"
              "\ntest.dsp(7) : Syntax error : expected terminating ;\n\n"
              "  nop; return nop\x11"
              "ERROR\n");
}

TEST(Statements, ReportTheirErrors) {
    struct Case {
        std::string body;
        std::string diagnostic;
    };
    const std::vector<Case> cases = {
        {"nop", "Syntax error : expected terminating ;"},
        {"foo", "Syntax error : expected legal statement or label:"},
        {"+", "Syntax error : expected legal statement or closing function }"},
        {"{ nop; +", "Syntax error : expected statement or closing }"},
        {"emit 1;", "Syntax error : expected emit( ..."},
        {"emit(1 2);", "Syntax error : expected emit( N1, N2, ... )"},
        {"goto ;", "Syntax error : expected goto {rH,rH+N,M}"},
        {"goto r1 + ;", "Syntax error : expected goto rH+N"},
        {"goto 1000000;", "Error : constant is too large"},
        {"call ;", "Syntax error : expected call {rH,rH+N,M}"},
        {"call r1 + r2;", "Syntax error : expected call rH+(N)"},
        {"call r1 + 10000;", "Error : constant is too large"},
        {"call r1 + -ffff;", "Syntax error : expected call rH+(N)"},  // a value has no unary minus
        {"x: x: nop;", "Syntax error : expected legal non-multiply defined symbol"},
    };
    for (const Case& c : cases) {
        const Result result = Assemble("f { " + c.body + " }");
        EXPECT_FALSE(result.ok) << c.body;
        const std::string diagnostic = result.Diagnostic();
        // Only the text after "test.dsp(N) : " is compared, so the cases do not depend on line
        // numbers.
        EXPECT_EQ(diagnostic.substr(diagnostic.find(") : ") + 4), c.diagnostic) << c.body;
    }
}

}  // namespace
}  // namespace talvor::assembler::testing
