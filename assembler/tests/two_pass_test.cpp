// Two-pass runs must never write code whose forward references point at the
// wrong place: every label, function and variable keeps its pass-1 address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

using Names = std::vector<std::string>;

// The word a listing shows at `address`, "" when none.
std::string ListedWord(const std::string& listing, const std::string& address) {
    const std::size_t at = listing.find("  " + address + ":[");
    if (at == std::string::npos) return "";
    return listing.substr(at + address.size() + 4, 8);
}

// A count that decides how many words a statement takes cannot come from a
// later constant: in pass 1 it counts 0, which is refused there, before a
// label after it could take a wrong address.
TEST(TwoPass, ExpansionCountFromALaterConstantIsRefusedInPassOne) {
    struct Case {
        const char* source;
        const char* diagnostic;
    };
    const Case cases[] = {
        {"<0>\nmain {\n    goto fwd2;\n    r3 <<<= sh;\nfwd2:\n    nop;\n}\nconstant sh = 2;\n",
         "\nprog.dsp(4) : Error : N must be 0x1 <= N <= 0x17 (23 bits)\n\n    r3 <<<= sh\x11"
         "ERROR\n"},
        {"<0>\nmain {\n    call lab;\n    r3 *= sc;\nlab:\n    nop;\n}\nconstant sc = 8;\n",
         "\nprog.dsp(4) : Error : N must be a power of 2, (0x2,0x4,...)\n\n    r3 *= sc\x11"
         "ERROR\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TempDir dir;
        dir.Write("prog.dsp", c.source);
        const ProgramRun run = RunProgram(dir, {"/2", "/l", "/s", "prog.dsp"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, std::string("\n\t pass 1 ...\n") + c.diagnostic);
        EXPECT_EQ(dir.Files(), Names{"prog.dsp"});
    }
}

// Beyond the count rule: should any address still differ between the passes
// (here a count that pass 1 reads as 1 and pass 2 as 3), the run stops with
// the symbol named and writes nothing.
TEST(TwoPass, SymbolThatMovesBetweenPassesIsAnError) {
    struct Case {
        const char* source;
        const char* diagnostic;
    };
    const Case cases[] = {
        {"main {\n    goto fwd2;\n    r3 <<<= sh + 1;\nfwd2:\n    nop;\n}\nconstant sh = 2;\n",
         "prog.dsp(4) : Error : label fwd2 moved between passes (pass 1: 0xC, pass 2: 0x14)"},
        {"main {\n    r3 <<<= sh + 1;\n}\nnext { call main; }\nconstant sh = 2;\n",
         "prog.dsp(4) : Error : function next moved between passes (pass 1: 0x4, pass 2: 0xC)"},
        {"main {\n    r3 >>= sh + 1;\n}\nlong table = 5;\nconstant sh = 2;\n",
         "prog.dsp(4) : Error : variable table moved between passes (pass 1: 0x4, pass 2: 0xC)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TempDir dir;
        dir.Write("prog.dsp", c.source);
        const ProgramRun run = RunProgram(dir, {"/2", "/l", "prog.dsp"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.diagnostic), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\t pass 2 ...\n"), std::string::npos) << run.output;
        EXPECT_EQ(dir.Files(), Names{"prog.dsp"});
    }
}

// The ordinary two-pass program: forward references to labels, a function
// and a constant, counts from earlier constants; nothing moves and every
// forward branch lands on its label.
TEST(TwoPass, ProgramWhoseLabelsDoNotMoveAssembles) {
    TempDir dir;
    dir.Write("prog.dsp",
              "constant sh = 2;\n"
              "<0>\n"
              "main {\n"
              "    goto fwd2;\n"   // 000: goto, 004: nop
              "    r3 <<<= sh;\n"  // 008, 00C
              "    r4 *= 8;\n"     // 010, 014, 018
              "    call later;\n"  // 01C: call, 020: slot
              "    r5 = limit;\n"  // 024
              "fwd2:\n"            // 028
              "    nop;\n"
              "}\n"
              "later { return; }\n"  // 02C
              "constant limit = 1234;\n");
    const ProgramRun run = RunProgram(dir, {"/2", "/l", "/s", "prog.dsp"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string listing = dir.Read("prog.dsl");
    EXPECT_EQ(ListedWord(listing, "000000"), "A0000028") << listing;  // goto fwd2
    EXPECT_EQ(ListedWord(listing, "00001C"), "E00E002C") << listing;  // call later
    EXPECT_EQ(ListedWord(listing, "000024"), "C0051234") << listing;  // r5 = limit
    const std::string symbols = dir.Read("prog.dss");
    EXPECT_NE(symbols.find("  fwd2                          00000028    GOTO (0080)\n"),
              std::string::npos)
        << symbols;
    EXPECT_NE(symbols.find("  later                         0000002C    FUNC (0040)\n"),
              std::string::npos)
        << symbols;
}

}  // namespace
}  // namespace talvor::assembler::testing
