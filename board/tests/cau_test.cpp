// CAU arithmetic: every register-form operation in both widths with its
// flags, the immediate forms, moves and steps, conditional arithmetic.
#include <gtest/gtest.h>

#include "board/dsp_alu.h"
#include "board/tests/machine.h"
#include "board/tests/words.h"

namespace talvor::board::testing {
namespace {

struct Flags {
    int n, z, v, c;
};

struct AluCase {
    const char* name;
    uint32_t op;
    bool wide;
    uint32_t s1, s2;  // r1, r2
    uint32_t result;  // r3 afterwards (24-bit register contents)
    Flags flags;
};

// r3 = r1 op r2 (or the one-operand form on r2); expected values worked out
// by hand from the operation's definition.
const AluCase kAluCases[] = {
    {"add overflow", isa::kCauAdd, true, 0x7FFFFF, 1, 0x800000, {1, 0, 1, 0}},
    {"add carry out", isa::kCauAdd, true, 0xFFFFFF, 1, 0x000000, {0, 1, 0, 1}},
    {"subtract borrow", isa::kCauSubtract, true, 5, 7, 0xFFFFFE, {1, 0, 0, 1}},
    {"subtract overflow", isa::kCauSubtract, true, 0x800000, 1, 0x7FFFFF, {0, 0, 1, 0}},
    {"reverse subtract", isa::kCauReverseSubtract, true, 7, 5, 0xFFFFFE, {1, 0, 0, 1}},
    {"reverse carry", isa::kCauHash, true, 0x400000, 0x400000, 0x200000, {0, 0, 0, 0}},
    {"reverse carry out", isa::kCauHash, true, 1, 1, 0, {0, 1, 0, 1}},
    {"negate", isa::kCauNegate, true, 0, 1, 0xFFFFFF, {1, 0, 0, 1}},
    {"and not", isa::kCauAndNot, true, 0xFF00FF, 0x0F0F0F, 0xF000F0, {1, 0, 0, 0}},
    {"xor", isa::kCauXor, true, 0xFF00FF, 0xFF00FF, 0, {0, 1, 0, 0}},
    {"or", isa::kCauOr, true, 0x00F000, 0x00000F, 0x00F00F, {0, 0, 0, 0}},
    {"and", isa::kCauAnd, true, 0x80F0F0, 0xFF0F00, 0x800000, {1, 0, 0, 0}},
    {"times two", isa::kCauTimesTwo, true, 0, 0x400000, 0x800000, {1, 0, 1, 0}},
    {"rotate right", isa::kCauShiftRight3, true, 0, 0x000001, 0x800000, {1, 0, 0, 1}},
    {"rotate left", isa::kCauShiftLeft3, true, 0, 0x800000, 0x000001, {0, 0, 0, 1}},
    {"shift right logical", isa::kCauShiftRight, true, 0, 0x800001, 0x400000, {0, 0, 0, 1}},
    {"halve keeps sign", isa::kCauHalve, true, 0, 0x800002, 0xC00001, {1, 0, 0, 0}},
    // 16-bit forms: the low halves, result sign-extended into the register.
    {"16-bit add overflow", isa::kCauAdd, false, 0x127FFF, 1, 0xFF8000, {1, 0, 1, 0}},
    {"16-bit add carry", isa::kCauAdd, false, 0x00FFFF, 1, 0, {0, 1, 0, 1}},
    {"16-bit subtract", isa::kCauSubtract, false, 0x340005, 0x000007, 0xFFFFFE, {1, 0, 0, 1}},
    {"16-bit rotate right", isa::kCauShiftRight3, false, 0, 0x000001, 0xFF8000, {1, 0, 0, 1}},
    {"16-bit reverse carry", isa::kCauHash, false, 0x4000, 0x4000, 0x2000, {0, 0, 0, 0}},
};

TEST(CauArithmetic, RegisterFormsComputeAndSetFlags) {
    for (const AluCase& c : kAluCases) {
        Machine m;
        m.reg(R(1)) = c.s1;
        m.reg(R(2)) = c.s2;
        const Cau form{c.wide, 0};
        ASSERT_EQ(m.Run({CauRegister(c.op, R(3), R(2), R(1), form)}), StopReason::kAddress)
            << c.name;
        EXPECT_EQ(m.reg(R(3)), c.result) << c.name;
        const DspState& s = m.state();
        EXPECT_EQ((Flags{s.n, s.z, s.v, s.c}.n), c.flags.n) << c.name << " N";
        EXPECT_EQ(s.z, c.flags.z) << c.name << " Z";
        EXPECT_EQ(s.v, c.flags.v) << c.name << " V";
        EXPECT_EQ(s.c, c.flags.c) << c.name << " C";
    }
}

TEST(CauArithmetic, SourceOneDefaultsToTheDestination) {
    Machine m;
    m.reg(R(3)) = 10;
    m.reg(R(2)) = 3;
    m.Run({CauRegister(isa::kCauSubtract, R(3), R(2))});  // r3 = r3 - r2
    EXPECT_EQ(m.reg(R(3)), 7u);
}

TEST(CauArithmetic, CompareAndTestOnlySetFlags) {
    Machine m;
    m.reg(R(1)) = 5;
    m.reg(R(2)) = 5;
    m.Run({CauRegister(isa::kCauCompare, R(1), R(2))});
    EXPECT_EQ(m.reg(R(1)), 5u);
    EXPECT_EQ(m.state().z, 1);
    m.reg(R(2)) = 0xF0;
    m.Run({CauRegister(isa::kCauTest, R(1), R(2))});
    EXPECT_EQ(m.reg(R(1)), 5u);
    EXPECT_EQ(m.state().z, 1);
}

TEST(CauArithmetic, ImmediateFormsSignExtendArithmeticButNotMasks) {
    const struct {
        uint32_t op, start, n, result;
    } cases[] = {
        {isa::kCauSubtract, 0x10, 0x0011, 0xFFFFFF},  // r1 -= 0x11
        {isa::kCauSubtract, 0x10, 0xFFFF, 0x11},      // r1 -= -1
        {isa::kCauReverseSubtract, 3, 0x0010, 0x0D},  // r1 = 0x10 - r1
        {isa::kCauAnd, 0x123456, 0xFF00, 0x003400},   // masks are not widened
        {isa::kCauOr, 0x120000, 0x8001, 0x128001},     {isa::kCauXor, 0x00FFFF, 0xFFFF, 0},
        {isa::kCauAndNot, 0x12FFFF, 0x00F0, 0x12FF0F}, {isa::kCauHash, 0x400000, 0x0000, 0x400000},
    };
    for (const auto& c : cases) {
        Machine m;
        m.reg(R(1)) = c.start;
        m.Run({CauImmediate(c.op, R(1), c.n)});
        EXPECT_EQ(m.reg(R(1)), c.result) << "op " << c.op << " n " << c.n;
    }
    Machine m;
    m.reg(R(1)) = 0xFFFFFF;
    m.Run({CauImmediate(isa::kCauCompare, R(1), 0xFFFF)});  // r1 - (-1)
    EXPECT_EQ(m.state().z, 1);
    EXPECT_EQ(m.reg(R(1)), 0xFFFFFFu);
}

TEST(CauArithmetic, MovesAndSteps) {
    Machine m;
    m.reg(R(1)) = 0x800000;
    m.reg(R(20)) = 0;
    m.Run({CauMove(R(20), R(1)), CauStep(R(2), true), CauStep(R(2), true), CauStep(R(4), false)});
    EXPECT_EQ(m.reg(R(20)), 0x800000u);
    EXPECT_EQ(m.reg(R(2)), 2u);
    EXPECT_EQ(m.reg(R(4)), 0xFFFFFFu);
    EXPECT_EQ(m.state().n, 1);
    EXPECT_EQ(m.state().c, 1) << "0 - 1 borrows";
}

TEST(CauArithmetic, ConditionalArithmeticActsOnlyWhenItsConditionHolds) {
    // r1 - r2 sets the flags; then "if (ne) r5++" and "if (eq) r3 = r3 + r4"
    // (an executed conditional sets the flags itself, so ne comes first).
    for (uint32_t r2 : {5u, 6u}) {
        Machine m;
        m.reg(R(1)) = 5;
        m.reg(R(2)) = r2;
        m.reg(R(3)) = 100;
        m.reg(R(4)) = 1;
        m.Run({CauRegister(isa::kCauCompare, R(1), R(2)), CauStep(R(5), true, {true, 4}),
               CauRegister(isa::kCauAdd, R(3), R(4), 0, {true, 5})});
        const bool equal = r2 == 5;
        EXPECT_EQ(m.reg(R(3)), equal ? 101u : 100u);
        EXPECT_EQ(m.reg(R(5)), equal ? 0u : 1u);
    }
    // A condition that fails leaves the flags too.
    Machine m;
    m.reg(R(1)) = 1;
    m.Run({CauRegister(isa::kCauCompare, R(1), R(1)),                   // Z set
           CauRegister(isa::kCauSubtract, R(1), R(2), 0, {true, 4})});  // if (ne): skipped
    EXPECT_EQ(m.state().z, 1);
}

TEST(CauArithmetic, SignedAndUnsignedConditionsAfterCompare) {
    // (r1, r2, condition code, holds) with r1 - r2.
    const struct {
        uint32_t a, b, condition;
        bool holds;
    } cases[] = {
        {0xFFFFFF, 1, 11, true},  // -1 < 1: lt
        {0xFFFFFF, 1, 14, true},  // 0xFFFFFF > 1 unsigned: hi
        {1, 0xFFFFFF, 12, true},  // 1 > -1: gt
        {1, 0xFFFFFF, 15, true},  // 1 <= 0xFFFFFF unsigned: ls
        {3, 3, 13, true},         // le
        {3, 3, 12, false},        // not gt
        {0x800000, 1, 11, true},  // overflowing subtract: still lt
    };
    for (const auto& c : cases) {
        Machine m;
        m.reg(R(1)) = c.a;
        m.reg(R(2)) = c.b;
        m.Run(
            {CauRegister(isa::kCauCompare, R(1), R(2)), CauStep(R(7), true, {true, c.condition})});
        EXPECT_EQ(m.reg(R(7)), c.holds ? 1u : 0u) << c.a << " " << c.b << " cond " << c.condition;
    }
}

TEST(CauArithmetic, UndecodableWordsAreReportedAndSkipped) {
    Machine m;
    // Register code 16 and the immediate form of "+" do not exist.
    EXPECT_EQ(m.Run({CauRegister(isa::kCauAdd, 16, R(2), R(1))}), StopReason::kIllegal);
    EXPECT_EQ(m.dsp.core().last_illegal_address(), 0u);
    Machine m2;
    EXPECT_EQ(m2.Run({CauImmediate(isa::kCauAdd, R(1), 5)}), StopReason::kIllegal);
    EXPECT_EQ(m2.reg(R(1)), 0u);
}

// The bit reversal behind the reverse-carry add works by byte table; it
// must agree with reversing one bit at a time on every 16-bit value and on
// every 13th 24-bit one (each byte takes all its values), whatever lies
// above them.
TEST(Cau, BitReversalByTableMatchesReversingBitByBit) {
    auto by_bits = [](uint32_t value, unsigned bits) {
        uint32_t out = 0;
        for (unsigned i = 0; i < bits; ++i) out = (out << 1) | ((value >> i) & 1);
        return out;
    };
    for (const unsigned bits : {16u, 24u}) {
        const uint32_t stride = bits == 16 ? 1 : 13;
        for (uint32_t value = 0; value < (1u << bits); value += stride) {
            const uint32_t noisy = value | 0xA5000000u | (bits == 16 ? 0x5A0000u : 0);
            ASSERT_EQ(ReverseBits(noisy, bits), by_bits(value, bits)) << bits << " " << value;
        }
    }
    EXPECT_EQ(ReverseBits(0x80000001u, 32), 0x80000001u);
    EXPECT_EQ(ReverseBits(1, 1), 1u);
}

}  // namespace
}  // namespace talvor::board::testing
