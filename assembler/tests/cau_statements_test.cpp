// CAU expressions, loads, stores, I/O register transfers and the ioc and
// dauc settings: the words each form assembles to and every error.
#include <gtest/gtest.h>

#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

// Options with automatic nops turned off, for checking that no filler word follows a transfer.
Options NopsOff() {
    Options options;
    options.auto_nops = false;
    return options;
}

TEST(CauStatements, ExpressionForms) {
    // Each pair is a source statement and the words it must assemble to. Numbers are read as hex,
    // as "r1 >>= 17" shows: it expands to 0x17, or 23, single shifts. Scaling by a power of two
    // becomes one shift word per bit: "r2 *= 8" gives three, "r2 = r1 / 4" two, and "r1 *= 800000"
    // twenty-three.
    ExpectWords({
        // Register form: rS1 with bit 11 unless it is rD; the move marks rS2 16.
        {"r3 = r1 + r2;", {0x98030841}},
        {"r3 = r3 + r2;", {0x98030040}},
        {"r3 = r1;", {0x98030A01}},
        {"r15 = r22;", {0x98110A1D}},  // register codes 17 and 29
        {"register p = r3; p = r1 + r2;", {0x98030841}},
        {"r3 = r1 - r2;", {0x98830841}},
        {"r3 = r3 & r2;", {0x99C30040}},
        {"r1 = r2 &~ r3;", {0x98C10862}},
        {"r1 = r2 # r3;", {0x98610862}},
        {"r1 = r2 ^ r3;", {0x99010862}},
        {"r1 = r2 | r3;", {0x99410862}},
        {"r1 = -r2;", {0x98A10040}},
        {"r1++;", {0x980102E0}},
        {"r1--;", {0x988102E0}},
        // Compare and test.
        {"r1 - r2;", {0x98E10040}},
        {"r1 - 10;", {0x9AE10010}},
        {"r1 & (10);", {0x9BE10010}},
        // Compound assignments.
        {"r1 -= r2;", {0x98810040}},
        {"r1 += r2;", {0x98010040}},
        {"r5 += 0x10;", {0x94A50010}},
        {"r1 += -1;", {0x9421FFFF}},
        {"r1 -= 4;", {0x9A810004}},
        {"r1 &~= 3;", {0x9AC10003}},
        {"r1 ^= 10;", {0x9B010010}},
        {"r1 #= 10;", {0x9A610010}},
        {"r1 |= 10;", {0x9B410010}},
        {"r1 &= 10;", {0x9BC10010}},
        // pc, add immediate, 24-bit load, reversed subtract.
        {"r1 = pc + 8;", {0x942F0008}},
        {"r1 = pc;", {0x942F0000}},
        {"r1 = r2 + 4;", {0x94220004}},
        {"r1 = r2 - 4;", {0x9422FFFC}},
        {"r1 = r1 - 4;", {0x9A810004}},
        {"r1 = r1 & 0ff;", {0x9BC100FF}},
        {"r1 = (4) + r2;", {0x94220004}},
        {"r22 = (10) - r22;", {0x9A5D0010}},
        {"r1 = 0x1234;", {0xC0011234}},
        {"r1 = (-1 & 0ffffff);", {0xDFE1FFFF}},
        // Scaling and shift expansions: first from rS, then from rD.
        {"r2 <<<= 3;", {0x99620040, 0x99620040, 0x99620040}},
        {"r2 *= 8;", {0x98220040, 0x98220040, 0x98220040}},
        {"r2 /= 2;", {0x99A20040}},
        {"r2 = r1 <<< 2;", {0x99620020, 0x99620040}},
        {"r2 = r1 / 4;", {0x99A20020, 0x99A20040}},
        {"r1 = r2 >> 1;", {0x99810040}},
        {"r1 = r2 >>> 1;", {0x99210040}},
        {"r1 >>= 17;", std::vector<uint32_t>(0x17, 0x99810020)},
        {"r1 *= 800000;", std::vector<uint32_t>(23, 0x98210020)},
    });
}

TEST(CauStatements, LoadsStoresAndIoRegisters) {
    // With the default options each load, store or I/O transfer is followed by a zero word, the
    // automatic nop. The last check turns that off, so the two transfers sit next to each other.
    // Direct addresses use a 16-bit field, so "*(0ffff)" still fits.
    ExpectWords({
        {"r5 = *r2++;", {0x1EE50057, 0}},
        {"*r2##r15 = r5;", {0x1FE50451, 0}},
        {"r1 = *r2;", {0x1EE10050, 0}},
        {"r1 = *r2--;", {0x1EE10056, 0}},
        {"r1 = *r2##;", {0x1EE10457, 0}},
        {"r1 = *r2.b;", {0x1E610050, 0}},
        {"r1 = *r2.w;", {0x1EA10050, 0}},
        {"r1 = *r2.l;", {0x1EE10050, 0}},
        {"*r2 = r1.b;", {0x1F610050, 0}},
        // I/O registers use their own size unless a suffix is given.
        {"pdr = r3;", {0x1F830006, 0}},
        {"pdr = r3.l;", {0x1FC30006, 0}},
        {"piop = r1;", {0x1F41000E, 0}},
        {"obuf = r1;", {0x1FC10005, 0}},
        {"r1 = pdr;", {0x1E810006, 0}},
        {"r1 = ibuf;", {0x1EC10004, 0}},
        {"r3 = pdr.b;", {0x1E430006, 0}},
        {"*r1-- = pdr;", {0x1DA60036, 0}},
        {"*r1 = ibuf;", {0x1DE40030, 0}},
        {"pir = *r1++r2;", {0x1CB60022, 0}},
        {"obuf = *r1++;", {0x1CE50037, 0}},
        {"pdr = *r1.l;", {0x1CE60030, 0}},
        // Direct addresses.
        {"r1 = *100.w;", {0x1C810100, 0}},
        {"r1 = *(100);", {0x1CC10100, 0}},
        {"*100 = r1.b;", {0x1D410100, 0}},
        {"*(0ffff) = r22;", {0x1DDDFFFF, 0}},
        // Settings.
        {"dauc = 3;", {0x17400003}},
        {"ioc = 1fffff;", {0x177FFFFF}},
    });
    // With automatic nops off nothing follows a transfer.
    ExpectWords({{"r5 = *r2++; pdr = r3;", {0x1EE50057, 0x1F830006}}}, NopsOff());
}

TEST(CauStatements, ReportTheirErrors) {
    // Each source must fail with exactly this message. Range errors follow the field widths:
    // 0x10000 overflows the 16-bit direct address and immediate, 0x1000000 the 24-bit load,
    // 0x200000 the ioc limit of 0x1FFFFF and 0x20 the dauc limit of 0x1F. Shift counts must lie in
    // 1..0x17, so 18 (0x18) and 0 fail, and scaling factors must be powers of two from 2, so 1 and
    // 6 fail.
    ExpectErrors({
        {"r1 = *10000;", "Error : constant is too large"},
        {"*10000 = r1;", "Error : constant is too large"},
        {"r1 += 10000;", "Error : constant is too large"},
        {"r1 - 10000;", "Error : constant is too large"},
        {"r1 = 1000000;", "Error : constant is too large"},
        {"ioc = 200000;", "Error : constant is too large"},
        {"dauc = 20;", "Error : constant is too large"},
        {"r2 *= 1;", "Error : N must be a power of 2, (0x2,0x4,...)"},
        {"r2 *= 6;", "Error : N must be a power of 2, (0x2,0x4,...)"},
        {"r2 = r1 / 1000000;", "Error : N must be a power of 2, (0x2,0x4,...)"},
        {"r2 <<<= 18;", "Error : N must be 0x1 <= N <= 0x17 (23 bits)"},
        {"r2 = r1 >> 0;", "Error : N must be 0x1 <= N <= 0x17 (23 bits)"},
        {"r1;", "Syntax error : expected rD {=,op=,++,--,...} ... cau expression"},
        {"r1 = ;", "Syntax error : expected rD = ... cau type expression"},
        {"r1 = r2 + ;", "Syntax error : expected rD = rS {+,-,&,|,^,#,&=} {rT,(N)}"},
        {"r1 = r2 | (4);", "Syntax error : expected rD = rD op (N), dyadic only"},
        {"r1 = (4) - r2;", "Syntax error : expected dyadic rD = (N)-rD"},
        {"r1 = (4) + ;", "Syntax error : expected rD = (N)+rH"},
        {"r1 = pc + ;", "Syntax error : expected rD = pc+N"},
        {"r1 = - ;", "Syntax error : expected rD = -rS"},
        {"r1 - ;", "Syntax error : expected rD {-,&} {rS,(N)}"},
        {"r1 += ;", "Syntax error : expected rD {+,-,&,|,^,#,&~}= {rS,N}"},
        {"r1 *= ;", "Syntax error : expected rD {*=,/=} N, N = 0x2,0x4, ..."},
        {"r1 >>= ;", "Syntax error : expected rD {>>=,>>>=,<<<=} N, N <= 0x17"},
        {"r1 = r2 * ;", "Syntax error : expected rD = rS {*,/} N, N = 0x2,0x4, ..."},
        {"r1 = r2 >> ;", "Syntax error : expected rD = rS {>>,>>>,<<<} N, N <= 0x17"},
        {"r1 = * ;", "Syntax error : expected rD = {*rP++rIr,*(N)}[.size]"},
        {"pdr r1;", "Syntax error : expected ioreg = ..."},
        {"pdr = ;", "Syntax error : expected ioreg = {rS,*rP++rIr,aN}[.size]"},
        {"pir = a0 = *r1;", "Syntax error : expected ioreg = {rS,*rP++rIr,aN}[.size]"},
        {"*r1 = ;", "Syntax error : expected *rP++rIr = {ioreg,rN,aN} ..."},
        {"*r1 r2;", "Syntax error : expected *rP++rIr = {ioreg,rN,aN} ..."},
        {"*r1 = obuf;", "Syntax error : expected *rP++rIr = {ioreg,rN,aN} ..."},
        {"*(4) = ;", "Syntax error : expected *(N) = rH[.size]"},
        {"* = r1;", "Syntax error : expected {*rP++rIr,*N} = ..."},
        {"ioc 1;", "Syntax error : expected {ioc,dauc} = N"},
        {"dauc = ;", "Syntax error : expected {ioc,dauc} = N"},
    });
}

// A shift or scaling count decides how many words follow, so it must be
// known in pass 1; from an earlier constant it is.
TEST(CauStatements, ExpansionCountFromAnEarlierConstantInTwoPasses) {
    // n is defined before f, so the first pass already knows the count: three shift words, and
    // "here" lands at 3 × 4 = 0xC.
    const Result result = Assemble2("constant n = 3; f { r1 <<<= n; here: nop; }");
    ASSERT_TRUE(result.ok) << result.console;
    EXPECT_EQ(result.Code(), (std::vector<uint32_t>{0x99610020, 0x99610020, 0x99610020, 0}));
    EXPECT_EQ(result.Value("here"), 0xCu);
    const Result later = Assemble2("f { r1 <<<= n; here: nop; } constant n = 3;");
    EXPECT_FALSE(later.ok);
    EXPECT_EQ(later.Diagnostic(), "test.dsp(1) : Error : N must be 0x1 <= N <= 0x17 (23 bits)");
}

}  // namespace
}  // namespace talvor::assembler::testing
