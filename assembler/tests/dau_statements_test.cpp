// Floating-point statements: the forms A, B, C, D and special, operand
// fields, pointer sharing, the operand checks and every error.
#include <gtest/gtest.h>

#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

// Every case is one statement that must assemble to exactly one word, so each floating-point form
// fits in a single instruction whether or not it has taps, I/O registers or a special function.
// The expected list is compared word for word, so an extra or missing word fails just as surely as
// a wrong field.
TEST(DauStatements, Forms) {
    // The two pointer-sharing cases differ only in which references repeat. In "*r1 = a0 = *r1 *
    // *r1" all three name r1, while in "*r1 = a0 = *r2 * *r1" only Z and Y share. A change to the
    // order in which sharing is tried would alter one of these words without necessarily altering
    // the other.
    ExpectWords({
        {"*r3++ = a0 = *r1++ + a1 * *r2++;", {0x2405C79F}},
        {"obuf = a2 = *r1++ + *r2++;", {0x3445C785}},
        {"a2 = *r1++;", {0x30400787}},
        {"a1 = (*r3++ = *r1++) + *r2++;", {0x3825C79F}},
        {"a1 = a0 + (*r3++ = *r1++) * *r2++;", {0x4025C79F}},
        {"a1 = (*r3++ = *r1++) * *r2++;", {0x5025C79F}},
        {"*r3++ = a1 = a0 + *r1++ * *r2++;", {0x6025C79F}},
        {"a1 = float( *r4++);", {0x79201387}},
        {"*r2++r15 = a0 = *r2-- + a1 * *r2++;", {0x2405FF79}},
        // Register operands and the multiplicand in each place.
        {"a0 = a1 + a2 * a3;", {0x6400C107}},
        {"a0 = ibuf;", {0x30000207}},
        {"a0 = -ibuf;", {0x31000207}},
        {"a0 = -a1 - a2;", {0x35808087}},
        {"a0 = a1 - *r1 * a2;", {0x64808407}},
        {"a0 = *r1 + *r2 * a3;", {0x2C040407}},
        // The "-" of a product is its sign, not a negation.
        {"a0 = - *r1 * *r2;", {0x70840407}},
        {"a0 = -(*r1 = *r2) * *r3;", {0x50860808}},
        {"a0 = -(*r1 = *r2) - *r3;", {0x39860808}},
        // Taps and results to I/O registers.
        {"a0 = (pdr = *r1--) - *r2++r16;", {0x38848706}},
        {"a0 = a1 - (obuf = *r1) * *r2;", {0x44840405}},
        {"pdr = a0 = *r1;", {0x30000406}},
        // Reverse carry on Z sets bit 25.
        {"*r1##r15 = a0 = *r2 + *r3;", {0x36060809}},
        // Pointer sharing: Z with Y, then Y with X, as written.
        {"*r1 = a0 = *r1 * *r1;", {0x70023C78}},
        {"*r1 = a0 = *r2 * *r1;", {0x70020808}},
        // Special functions; Z shares with Y only.
        {"a0 = round(a1);", {0x7A000087}},
        {"a0 = float24(*r1);", {0x7D000407}},
        {"a0 = seed(*r1++r19);", {0x7F000687}},
        {"a3 = ic( ibuf );", {0x78600207}},
        {"pdr = a0 = int(a1);", {0x79800086}},
        {"*r1 = a0 = dsp(*r1++);", {0x7E8007F8}},
    });
}

// Each case is a statement that must fail, paired with the diagnostic it must print. The expected
// text carries no file name or line, but the wording after the kind is matched as written,
// spelling included, so a message cannot be reworded without updating these cases.
TEST(DauStatements, ReportTheirErrors) {
    // The syntax errors follow the parser's progress: each message spells out the part of the form
    // read so far and what it expected next, so "a0 ;" fails with a short pattern and "a0 = (*r1 =
    // *r2) * ;" with a long one. The semantic errors come first. They cover the limit on memory
    // references, a Z given twice, taps into accumulators, pointer ranges (rP r1 to r14, rI r15 to
    // r19) and reverse carry.
    ExpectErrors({
        {"a0 = *r1++ + *r2++ * *r3++;", "Error : too many memory references"},
        {"*r1 = a0 = (*r2 = *r3) * *r4;", "Error : Z field specified twice"},
        {"obuf = a0 = a1 + (*r2 = *r3) * *r4;", "Error : Z field specified twice"},
        {"a0 = (a1 = *r2) * *r3;", "Error : Z tap cannot be an accumulator"},
        {"a1 = (a0 = *r2) * *r3;", "Error : Z tap cannot be an accumulator"},
        {"a2 = (a3 = *r2) + *r3;", "Error : Z tap cannot be an accumulator"},
        {"a3 = (a2 = *r2) * *r3;", "Error : Z tap cannot be an accumulator"},
        {"a0 = a1 + (a2 = *r1) * *r2;", "Error : Z tap cannot be an accumlator"},
        {"a0 = *r1 + (*r2 = *r3) * *r4;", "Error : aN = aM + ( ... required in tap update"},
        {"a0 = *r15++ + *r1;", "Error : all dau rP must be r1-r14"},
        {"*r22 = a0 = *r1;", "Error : all dau rP must be r1-r14"},
        {"a0 = *r1++r2;", "Error : all dau rI must be r15-r19"},
        {"a0 = *r1 * *r2++r20;", "Error : all dau rI must be r15-r19"},
        {"a0 = *r1##r15 + *r2;", "Error : no reverse carry allowed on X or Y"},
        {"a0 = *r1 + *r2##;", "Error : no reverse carry allowed on X or Y"},
        {"a0 = float(*r1##r15);", "Error : no reverse carry allowed on Z or Y"},
        {"*r1##r15 = a0 = float(*r2);", "Error : no reverse carry allowed on Z or Y"},
        {"a0 = - float( *r1);", "Syntax error : expected [Z] = aN = special( A)"},
        {"a0 = float *r1;", "Syntax error : expected [Z] = aN = special( A)"},
        {"a0 = float( *r1;", "Syntax error : expected [Z] = aN = special( A)"},
        {"a0 = ibuf + (*r2 = *r3) * *r4;", "Syntax error : expected aN = [-] aM {+,-} (Ztap=B)*C"},
        {"a0 ;", "Syntax error : expected [Z] = aN = [-] ... dau expession"},
        {"a0 = ;", "Syntax error : expected [Z] = aN = [-] {A,(,special} ..."},
        {"a0 = * ;", "Syntax error : expected *rP++rI XY type memory reference"},
        {"a0 = ( ;", "Syntax error : expected aN = [-] (Ztap ..."},
        {"a0 = (*r1 *r2", "Syntax error : expected aN = [-] (Ztap=A) ..."},
        {"a0 = (*r1 = *r2 ;", "Syntax error : expected aN = [-] (Ztap=A) ..."},
        {"a0 = (*r1 = *r2) ;", "Syntax error : expected aN = [-] (Ztap=A) {+,-,*} ..."},
        {"a0 = (*r1 = *r2) + ;", "Syntax error : expected aN = [-] (Ztap=A) {+,-} B"},
        {"a0 = (*r1 = *r2) * ;", "Syntax error : expected aN = [-] (Ztap=A)*B"},
        {"a0 = a1 + ( ;", "Syntax error : expected aN = [-] aM {+,-} (Ztap ..."},
        {"a0 = a1 + (*r1 ;", "Syntax error : expected aN = [-] aM {+,-} (Ztap=B) ..."},
        {"a0 = a1 + (*r1 = *r2) ;", "Syntax error : expected aN = [-] aM {+,-} (Ztap=B)*C"},
        {"a0 = *r1 + ;", "Syntax error : expected [Z] = aN = [-] A {+,-} {B,(} ..."},
        {"a0 = *r1 + a1 * ;", "Syntax error : expected [Z] = aN = [-] A {+,-} B*C"},
        {"a0 = *r1 * ;", "Syntax error : expected [Z] = aN = [-] A*B"},
    });
}

}  // namespace
}  // namespace talvor::assembler::testing
