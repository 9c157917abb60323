// The DAU: forms A, B, C, D against host float arithmetic, flags, operand
// order with shared pointers, register results, and every special function
// (ieee and dsp bit-exact against the board library's conversions).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "board/tests/dsp_float_helpers.h"
#include "board/tests/machine.h"
#include "board/tests/words.h"
#include "talvor.h"

namespace talvor::board::testing {
namespace {

using isa::group::kDauA;
using isa::group::kDauB;
using isa::group::kDauC;
using isa::group::kDauD;
// Step code for the pointer fields. In the steps test, 7 moves r3 from 0x600 to 0x604 (one word),
// 6 moves r2 back by 4, and 2 adds r16.
constexpr uint32_t kStep = 7;  // "++"
// The value added to a DAU group picks the multiplicand. 0 to 3 name accumulators, as kDauA + 1
// takes a1 in kForms, and these two codes supply the constants instead.
constexpr uint32_t kM0 = 4;    // multiplicand 0.0
constexpr uint32_t kM1 = 5;    // multiplicand 1.0

// r1 -> X at 0x400, r2 -> Y at 0x500, r3 -> Z at 0x600.
struct DauMachine : Machine {
    // Operands go through ToDsp, so the DAU sees the board library's encoding of the host floats.
    DauMachine(float x, float y) {
        dsp.write32(0x400, ToDsp(x));
        dsp.write32(0x500, ToDsp(y));
        reg(R(1)) = 0x400;
        reg(R(2)) = 0x500;
        reg(R(3)) = 0x600;
    }
    // Decodes Z back to a host float, so results are checked against host arithmetic within a
    // tolerance rather than bit for bit.
    float z() { return FromDsp(dsp.read32(0x600)); }
};

struct FormCase {
    const char* statement;
    // Fields as used here: group plus multiplicand, destination accumulator n, two sign flags (the
    // first negates the leading term, the second the trailing one, as the statement strings show),
    // then X, Y and Z.
    DauWord word;
    float expected;    // from x = 1.5, y = -2.25, a0 = 0.75, a1 = 3, a2 = -0.5
    // In the tap forms Z receives Y's word unchanged, so the test compares exact bits with
    // ToDsp(kY) instead of a rounded result.
    bool z_is_result;  // Z receives the result (A, C) or the tap Y (B, D)
};

// Worked case: "- *r2++ + a1 * *r1++" gives 2.25 + 3 * 1.5 = 6.75. None of the expected values is
// zero, so the relative tolerance below never collapses to exact equality.
constexpr float kX = 1.5f, kY = -2.25f, kA0 = 0.75f, kA1 = 3.0f, kA2 = -0.5f;

const FormCase kForms[] = {
    {"*r3 = a3 = *r2++", {kDauA + kM0, 3, false, false, A0, Mem(2, kStep), Mem(3)}, kY, true},
    {"*r3 = a3 = - *r2", {kDauA + kM0, 3, true, false, A0, Mem(2), Mem(3)}, -kY, true},
    {"*r3 = a2 = *r2 - *r1", {kDauA + kM1, 2, false, true, Mem(1), Mem(2), Mem(3)}, kY - kX, true},
    {"*r3 = a0 = - *r2++ + a1 * *r1++",
     {kDauA + 1, 0, true, false, Mem(1, kStep), Mem(2, kStep), Mem(3)},
     -kY + kA1* kX,
     true},
    {"a1 = (*r3 = *r2) - *r1", {kDauD, 1, false, true, Mem(1), Mem(2), Mem(3)}, kY - kX, false},
    {"a1 = - (*r3 = *r2) + *r1", {kDauD, 1, true, false, Mem(1), Mem(2), Mem(3)}, -kY + kX, false},
    {"a1 = - (*r3 = *r2) * *r1",
     {kDauB + kM0, 1, false, true, Mem(1), Mem(2), Mem(3)},
     -(kY* kX),
     false},
    {"a1 = - a0 + (*r3 = *r2) * *r1",
     {kDauB + 0, 1, true, false, Mem(1), Mem(2), Mem(3)},
     -kA0 + kY* kX,
     false},
    {"*r3 = a0 = *r2 * *r1", {kDauC + kM0, 0, false, false, Mem(1), Mem(2), Mem(3)}, kY* kX, true},
    {"*r3 = a0 = a2 - *r2 * *r1",
     {kDauC + 2, 0, false, true, Mem(1), Mem(2), Mem(3)},
     kA2 - kY* kX,
     true},
    {"*r3 = a0 = - a2 + *r2 * a1",
     {kDauC + 2, 0, true, false, A1, Mem(2), Mem(3)},
     -kA2 + kY* kA1,
     true},
};

TEST(Dau, FormsComputeAsTheNotationReads) {
    for (const FormCase& c : kForms) {
        // A fresh machine per case, so post-increments and earlier stores cannot leak into the
        // next form.
        DauMachine m(kX, kY);
        m.state().acc[0] = kA0;
        m.state().acc[1] = kA1;
        m.state().acc[2] = kA2;
        // A single word that does not run to its stop address aborts the whole table, not just
        // this case.
        ASSERT_EQ(m.Run({Dau(c.word)}), StopReason::kAddress) << c.statement;
        const uint32_t n = c.word.n;
        EXPECT_NEAR(m.state().acc[n], c.expected, 1e-6 * std::fabs(c.expected)) << c.statement;
        if (c.z_is_result) {
            EXPECT_NEAR(m.z(), c.expected, 1e-6 * std::fabs(c.expected)) << c.statement;
        } else {
            // The tap is compared by exact bits because it passes through unconverted.
            EXPECT_EQ(m.dsp.read32(0x600), ToDsp(kY)) << c.statement << ": the tap moves Y's word";
        }
    }
}

TEST(Dau, PostIncrementsAndTheOrderYXZWithSharedPointers) {
    // 0x2405FF79: "*r2++r15 = a0 = *r2-- + a1 * *r2++": Y (*r2--) is read
    // first, then X (*r2++) at the stepped pointer, then Z at the pointer X
    // left, stepped by r15 afterwards.
    Machine m;
    m.reg(R(2)) = 0x400;
    m.reg(R(15)) = 0x20;
    m.state().acc[1] = 2.0;
    // Trace: Y is read at 0x400 (10.0), r2 steps to 0x3FC, X is read there (1.0), and r2 steps
    // back to 0x400. So a0 = 10 + 2 * 1 = 12 is stored at 0x400, and r2 then gains r15 to reach
    // 0x420.
    m.dsp.write32(0x3FC, ToDsp(1.0f));
    m.dsp.write32(0x400, ToDsp(10.0f));
    m.Run({0x2405FF79});
    EXPECT_EQ(m.state().acc[0], 10.0 + 2.0 * 1.0);
    EXPECT_EQ(m.dsp.read32(0x400), ToDsp(12.0f));
    EXPECT_EQ(m.reg(R(2)), 0x420u);

    DauMachine steps(kX, kY);
    // r16 is the step register for r1's field code 2.
    steps.reg(R(16)) = 8;
    steps.Run({Dau({kDauA + kM1, 0, false, false, Mem(1, 2), Mem(2, 6), Mem(3, kStep)})});
    EXPECT_EQ(steps.reg(R(1)), 0x408u) << "++r16";
    EXPECT_EQ(steps.reg(R(2)), 0x4FCu) << "--";
    EXPECT_EQ(steps.reg(R(3)), 0x604u) << "++";
}

TEST(Dau, FlagsNZVU) {
    const struct {
        float x, y;
        int n, z, v, u;
    } cases[] = {
        {2.0f, -3.0f, 1, 0, 0, 0},
        {2.0f, 0.0f, 0, 1, 0, 0},
        {std::ldexp(1.0f, 100), std::ldexp(1.0f, 100), 0, 0, 1, 0},
        {std::ldexp(1.0f, -100), std::ldexp(1.0f, -100), 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        DauMachine m(c.x, c.y);
        m.Run(
            {Dau({kDauC + kM0, 0, false, false, Mem(1), Mem(2), Mem(3)})});  // *r3 = a0 = *r2 * *r1
        const DspState& s = m.state();
        EXPECT_EQ(s.dn, c.n) << c.x << " * " << c.y;
        EXPECT_EQ(s.dz, c.z) << c.x << " * " << c.y;
        EXPECT_EQ(s.dv, c.v) << c.x << " * " << c.y;
        EXPECT_EQ(s.du, c.u) << c.x << " * " << c.y;
    }
    DauMachine big(std::ldexp(1.0f, 100), std::ldexp(1.0f, 100));
    big.Run({Dau({kDauC + kM0, 0, false, false, Mem(1), Mem(2), Mem(3)})});
    // The saturated word is checked directly, since decoding it through FromDsp would hide its
    // exact bits.
    EXPECT_EQ(big.dsp.read32(0x600), 0x7FFFFFFFu) << "overflow saturates";
}

TEST(Dau, ConditionsReadTheDauFlags) {
    // Condition codes on the DAU's flags, named by their use below.
    constexpr uint32_t kAlt = 19, kAge = 18;
    DauMachine m(2.0f, -3.0f);
    // Words sit at 0, 4, 8 and so on. a0 = -6, so age at 4 does not take its absolute target
    // 0x100. r9 becomes 1 at 12, and alt at 16 jumps to 28, past the last word, skipping the +=
    // 0x10 at 24. NoZ writes no memory.
    m.Run({Dau({kDauC + kM0, 0, false, false, Mem(1), Mem(2), NoZ}),  // a0 = -6
           Branch(kAge, 0, 0x100), Nop(), AddImmediate24(R(9), R(9), 1), Branch(kAlt, 0, 28), Nop(),
           AddImmediate24(R(9), R(9), 0x10)});
    EXPECT_EQ(m.reg(R(9)), 1u) << "age not taken, alt taken over the last word";
}

TEST(Dau, RegisterResultsGoToTheSerialPortAndPdr) {
    DauMachine m(1.5f, 2.0f);
    // a2 = 2.0 + 1.5 = 3.5 goes out through obuf and is read back from ibuf by a 24-bit load, so
    // only the low 24 bits of the word reach r5. The second DAU word puts a2 into pdr as the full
    // 32-bit word.
    m.Run({Dau({kDauA + kM1, 2, false, false, Mem(1), Mem(2), Obuf}),  // obuf = a2 = *r2 + *r1
           LoadIo(R(5), isa::kIoIbuf, 3), Dau({kDauA + kM0, 1, false, false, A0, A2, Pdr}),
           LoadIo(R(6), isa::kIoPdr, 3)});
    EXPECT_EQ(m.reg(R(5)), ToDsp(3.5f) & 0xFFFFFF);
    EXPECT_EQ(m.state().pdr, ToDsp(3.5f));
    // ibuf as a source: a3 = ibuf after a word arrives.
    Machine in;
    in.reg(R(1)) = ToDsp(-4.0f) & 0xFFFFFF;
    // Queues one word as input, so ibuf is full before the DAU reads it as a source.
    in.dsp.core().serial().Output(ToDsp(-4.0f), 4, 0);
    in.Run({Dau({kDauA + kM0, 3, false, false, A0, Ibuf, NoZ})});
    EXPECT_EQ(in.state().acc[3], -4.0);
}

// "*r3 = a1 = f( *r2)" with the word `input` at *r2.
struct SpecialRun {
    // The word written at Z, a1 as the DAU holds it, and the whole state for the flag checks.
    uint32_t z;
    double acc;
    DspState state;
};
SpecialRun RunSpecial(uint32_t function, uint32_t input, uint32_t dauc = 0) {
    Machine m;
    m.reg(R(2)) = 0x500;
    m.reg(R(3)) = 0x600;
    m.dsp.write32(0x500, input);
    // Dauc runs first, so the control bits, such as 0x10 for truncation below, are in force for
    // the special function.
    m.Run({Dauc(dauc), Special(function, 1, Mem(2), Mem(3))});
    return SpecialRun{m.dsp.read32(0x600), m.state().acc[1], m.state()};
}

TEST(DauSpecial, IeeeAndDspAreBitExact) {
    const uint32_t words[] = {0x3F800000, 0xBF800000, 0x3F000000, 0x40400000, 0xC0400000,
                              0xBF400000, 0x7F800000, 0xFF800000, 0x80000000, 0x00400000,
                              0x7FC00001, 0x12345678, 0x800000FF, 0x00000080, 0x8000007F,
                              0x12345600, 0xFFFFFFFF, 0x00000001};
    for (uint32_t w : words) {
        uint32_t expect_dsp = w;
        // Each word is checked in both directions against the library conversions, bit for bit,
        // including words with odd bit patterns.
        TALVOR_IeeeToDspf(&expect_dsp);
        EXPECT_EQ(RunSpecial(isa::kFunctionDsp, w).z, expect_dsp) << std::hex << w;
        uint32_t expect_ieee = w;
        TALVOR_DspfToIeee(&expect_ieee);
        EXPECT_EQ(RunSpecial(isa::kFunctionIeee, w).z, expect_ieee) << std::hex << w;
    }
}

TEST(DauSpecial, IntegerConversions) {
    const struct {
        uint32_t function;
        uint32_t input;  // word at *r2
        uint32_t dauc;
        uint32_t z;  // word written
        int v;
    } cases[] = {
        {isa::kFunctionFloat, 0xFFFF8000, 0, ToDsp(-32768.0f), 0},
        {isa::kFunctionFloat, 0x12340005, 0, ToDsp(5.0f), 0},
        {isa::kFunctionFloat24, 0x00800000, 0, ToDsp(-8388608.0f), 0},
        {isa::kFunctionInt, ToDsp(2.5f), 0, 3, 0},     // nearest
        {isa::kFunctionInt, ToDsp(2.5f), 0x10, 2, 0},  // toward zero
        {isa::kFunctionInt, ToDsp(-2.5f), 0, 0xFFFFFFFD, 0},
        {isa::kFunctionInt, ToDsp(-2.5f), 0x10, 0xFFFFFFFE, 0},
        {isa::kFunctionInt, ToDsp(40000.0f), 0, 0x7FFF, 1},  // saturates
        {isa::kFunctionInt24, ToDsp(-9000000.0f), 0, 0xFF800000, 1},
        {isa::kFunctionInt24, ToDsp(100000.0f), 0, 100000, 0},
    };
    for (const auto& c : cases) {
        const SpecialRun r = RunSpecial(c.function, c.input, c.dauc);
        EXPECT_EQ(r.z, c.z) << "function " << c.function << " input " << std::hex << c.input;
        EXPECT_EQ(r.state.dv, c.v) << "function " << c.function;
    }
    // A 16-bit load reads the integer that int leaves in memory.
    Machine m;
    m.reg(R(2)) = 0x500;
    m.reg(R(3)) = 0x600;
    m.dsp.write32(0x500, ToDsp(-7.0f));
    // int stores -7 at 0x600. The 16-bit load reads 0xFFF9 and sign-extends it to 0xFFFFF9. float
    // then reads a1, which holds that same integer word, and gives -7.
    m.Run({Special(isa::kFunctionInt, 1, Mem(2), Mem(3)), LoadDirect(R(5), 0x600, 2),
           Special(isa::kFunctionFloat, 2, A1, NoZ)});
    EXPECT_EQ(m.reg(R(5)), 0xFFFFF9u);
    EXPECT_EQ(m.state().acc[2], -7.0) << "float reads back the integer word int left in a1";
}

TEST(DauSpecial, RoundSeedAndCompanding) {
    Machine m;
    // 2^-30 lies below the precision round keeps, so the result is exactly 1.0.
    m.state().acc[0] = 1.0 + std::ldexp(1.0, -30);
    m.Run({Special(isa::kFunctionRound, 1, A0, NoZ)});
    EXPECT_EQ(m.state().acc[1], 1.0);
    // seed of 4.0 gives 0.25, and a zero input sets V. ic maps 0x80, 0x00 and 0xFF to 32124,
    // -32124 and 0, and oc maps 0 and 32124 back to 0xFF and 0x80.
    EXPECT_EQ(RunSpecial(isa::kFunctionSeed, ToDsp(4.0f)).z, ToDsp(0.25f));
    EXPECT_EQ(RunSpecial(isa::kFunctionSeed, 0).state.dv, 1);
    EXPECT_EQ(RunSpecial(isa::kFunctionIc, 0x80).acc, 32124.0);
    EXPECT_EQ(RunSpecial(isa::kFunctionIc, 0x00).acc, -32124.0);
    EXPECT_EQ(RunSpecial(isa::kFunctionIc, 0xFF).acc, 0.0);
    EXPECT_EQ(RunSpecial(isa::kFunctionOc, 0).z, 0xFFu);
    EXPECT_EQ(RunSpecial(isa::kFunctionOc, ToDsp(32124.0f)).z, 0x80u);
}

TEST(DauSpecial, ConditionalMovesKeepTheFlags) {
    // a0 = -1 (N set), then a1 = ifalt(a0) moves, a2 = ifagt(a0) does not,
    // and "*r3 = a3 = ifalt(a3)" stores a3 without touching the flags.
    Machine m;
    m.reg(R(3)) = 0x600;
    m.state().acc[0] = -1.0;
    m.state().acc[2] = 9.0;
    m.state().acc[3] = 0.0;
    // N is set directly, so the conditional moves are tested against flags that no arithmetic in
    // the program produced.
    m.state().dn = 1;
    m.Run({Special(isa::kFunctionIfalt, 1, A0), Special(isa::kFunctionIfagt, 2, A0),
           Special(isa::kFunctionIfalt, 3, A3, Mem(3))});
    EXPECT_EQ(m.state().acc[1], -1.0);
    EXPECT_EQ(m.state().acc[2], 9.0);
    EXPECT_EQ(m.state().acc[3], 0.0) << "a3 = ifalt(a3) moves a3 onto itself";
    EXPECT_EQ(m.dsp.read32(0x600), 0u);
    // Flags are unchanged after all three moves, including the one that also stores to Z.
    EXPECT_EQ(m.state().dn, 1);
    EXPECT_EQ(m.state().dz, 0);

    // ifaeq after a zero result, ifagt after a positive one.
    for (const double a0 : {0.0, 2.0}) {
        Machine z;
        z.state().acc[0] = 5.0;
        // The loop value only chooses dz, and acc[0] is 5.0 in both passes. With dz set, ifaeq
        // moves 5 into a2 and ifagt leaves a3 at 0. With it clear, a2 stays 0 and ifagt moves -3
        // into a3.
        z.state().dz = a0 == 0.0;
        z.state().acc[1] = -3.0;
        z.Run({Special(isa::kFunctionIfaeq, 2, A0), Special(isa::kFunctionIfagt, 3, A1)});
        EXPECT_EQ(z.state().acc[2], a0 == 0.0 ? 5.0 : 0.0);
        EXPECT_EQ(z.state().acc[3], a0 == 0.0 ? 0.0 : -3.0);
    }
}

}  // namespace
}  // namespace talvor::board::testing
