// Transfers of control: delay slots, pc-relative targets in both
// directions, calls and returns, decrement-and-branch and do loops.
#include <gtest/gtest.h>

#include "board/tests/machine.h"
#include "board/tests/words.h"

namespace talvor::board::testing {
namespace {

constexpr uint32_t kPl = 2, kMi = 3, kEq = 5;

// Offset field of a pc-relative 16-bit target from the word at `at`.
constexpr uint32_t Rel16(uint32_t at, uint32_t target) {
    return (target - (at + 8)) & 0xFFFF;
}
uint32_t Inc(int reg) {
    return AddImmediate24(R(reg), R(reg), 1);  // "rN += 1"
}

TEST(ControlFlow, TheDelaySlotRunsWhetherOrNotTheBranchIsTaken) {
    // 0: if (cond) goto 12;  4: r1 += 1 (slot);  8: r2 += 1;  12: r3 += 1
    for (uint32_t condition : {kPl, kMi}) {  // N is clear: pl taken, mi not
        Machine m;
        m.Run({Branch(condition, kPc, Rel16(0, 12)), Inc(1), Inc(2), Inc(3)});
        EXPECT_EQ(m.reg(R(1)), 1u);
        EXPECT_EQ(m.reg(R(2)), condition == kPl ? 0u : 1u);
        EXPECT_EQ(m.reg(R(3)), 1u);
    }
}

TEST(ControlFlow, AbsoluteRegisterAndTwentyFourBitTargets) {
    // goto 16 (absolute), slot; skipped; skipped; 16: goto r5 + 4; slot; ...
    Machine m;
    m.reg(R(5)) = 32;
    m.Run({Branch(kPl, 0, 16), Nop(), Inc(1), Inc(1), Branch(kPl, R(5), 0xFFFC),  // r5 - 4 = 28
           Nop(), Inc(2), Goto24(0, 40), Nop(), Inc(2), Inc(3)});
    EXPECT_EQ(m.reg(R(1)), 0u);
    EXPECT_EQ(m.reg(R(2)), 0u) << "24 is the goto 40, 28 is its slot";
    EXPECT_EQ(m.reg(R(3)), 1u);
}

TEST(ControlFlow, PcRelativeTargetsWrapInsideTheirPage) {
    // In page 2: a forward branch of 0xFFF0 from 0x20000 lands at 0x2FFF8,
    // and from there a backward one (16-bit two's complement) returns to
    // 0x20100, which holds the word after the test.
    Machine m;
    const uint32_t base = 0x20000;
    m.Load({Branch(kPl, kPc, 0xFFF0), Nop()}, base);
    m.Load({Inc(1), Branch(kPl, kPc, Rel16(0x2FFFC, base + 0x100)), Nop()}, 0x2FFF8);
    m.Load({Inc(2), Goto24(0, 0x400)}, base + 0x100);
    m.Load({Goto24(0, base), Nop()}, 0);
    RunRequest request;
    request.max_instructions = 100;
    request.stop_address = 0x404;
    EXPECT_EQ(m.dsp.core().Run(request), StopReason::kAddress);
    EXPECT_EQ(m.reg(R(1)), 1u);
    EXPECT_EQ(m.reg(R(2)), 1u);
}

TEST(ControlFlow, PcReadsAsTheWordAddressPlusEight) {
    // 0: nop; 4: r1 = pc + 0x10 (G 37); 8: goto pc + 0xFFFFF8 (back to 8: offset -8 from 16)
    Machine m;
    m.Run({Nop(), AddImmediate24(R(1), kPc, 0x10), Goto24(kPc, 0x000004), Nop(), Inc(2), Inc(3)});
    EXPECT_EQ(m.reg(R(1)), 4u + 8 + 0x10);
    EXPECT_EQ(m.reg(R(2)), 0u) << "goto pc + 4 from 8 lands at 20";
    EXPECT_EQ(m.reg(R(3)), 1u);
    Machine back;
    // 0: r1 += 1; 4: r2 - 3 ... counting loop closed by a backward 24-bit goto.
    back.Run({Inc(1), CauImmediate(isa::kCauCompare, R(1), 3), Branch(kEq, kPc, Rel16(8, 24)),
              Nop(), Goto24(kPc, (0u - 24u) & 0xFFFFFF), Nop(), Inc(4)});
    EXPECT_EQ(back.reg(R(1)), 3u);
    EXPECT_EQ(back.reg(R(4)), 1u);
}

TEST(ControlFlow, CallsLeaveTheReturnAddressAndReturnsUseIt) {
    // 0: call 0x40; 4: slot "r14 = 8" as the assembler writes it; 8: r2 += 1
    // 0x40: r1 += 1; return (r14); slot nop
    Machine m;
    m.Load({Inc(1), Return(), Nop()}, 0x40);
    m.Run({Call24(0x40), Load24(R(14), 8), Inc(2)});
    EXPECT_EQ(m.reg(R(1)), 1u);
    EXPECT_EQ(m.reg(R(2)), 1u);
    EXPECT_EQ(m.reg(R(14)), 8u);

    // The call itself already sets the link register (16-bit call through r5).
    Machine m2;
    m2.reg(R(5)) = 0x40;
    m2.Load({Return(R(7)), Nop()}, 0x40);
    m2.Run({Nop(), Call16(R(5), 0, R(7)), Nop(), Inc(2)});
    EXPECT_EQ(m2.reg(R(7)), 12u);
    EXPECT_EQ(m2.reg(R(2)), 1u);
}

TEST(ControlFlow, LoadingPcIsATransferWithADelaySlot) {
    Machine m;
    m.dsp.write32(0x100, 16);
    m.Run({LoadDirect(kPc, 0x100), Inc(1), Inc(2), Inc(2), Inc(3)});
    EXPECT_EQ(m.reg(R(1)), 1u);
    EXPECT_EQ(m.reg(R(2)), 0u);
    EXPECT_EQ(m.reg(R(3)), 1u);
}

TEST(ControlFlow, DecrementAndBranchTestsBeforeDecrementing) {
    // r1 = 3; top: r2 += 1; if (r1-- >= 0) goto top; nop
    Machine m;
    m.Run({Load24(R(1), 3), Inc(2), DecrementBranch(R(1), kPc, Rel16(8, 4)), Nop()});
    EXPECT_EQ(m.reg(R(2)), 5u) << "one pass, then back for the values 3, 2, 1, 0";
    EXPECT_EQ(m.reg(R(1)), 0xFFFFFEu) << "and the final test decrements too";
}

TEST(ControlFlow, DoLoopsRepeatTheirBody) {
    // do 2 words 5 times: r1 += 1; r2 += 2 ... then r3 += 1 once.
    Machine m;
    m.Run({DoCount(2, 5), Inc(1), AddImmediate24(R(2), R(2), 2), Inc(3)});
    EXPECT_EQ(m.reg(R(1)), 5u);
    EXPECT_EQ(m.reg(R(2)), 10u);
    EXPECT_EQ(m.reg(R(3)), 1u);

    Machine r;
    r.reg(R(6)) = 2;  // rS + 1 = 3 passes
    r.Run({DoRegister(1, R(6)), Inc(1), Inc(3)});
    EXPECT_EQ(r.reg(R(1)), 3u);
    EXPECT_EQ(r.reg(R(3)), 1u);

    Machine big;
    big.Run({DoCount(1, 0x800), Inc(1)}, 10000);
    EXPECT_EQ(big.reg(R(1)), 0x800u);
}

TEST(ControlFlow, ATransferInADelaySlotTakesEffectAfterTheFirstTarget) {
    // 0: goto 0x20; 4: goto 0x40 (in the slot); 0x20 runs once, then 0x40.
    Machine m;
    m.Load({Inc(1), Inc(9)}, 0x20);
    m.Load({Inc(2), Goto24(0, 0x100), Nop()}, 0x40);
    RunRequest request;
    request.max_instructions = 50;
    request.stop_address = 0x100;
    m.Load({Goto24(0, 0x20), Goto24(0, 0x40)});
    m.dsp.core().Reset();
    EXPECT_EQ(m.dsp.core().Run(request), StopReason::kAddress);
    EXPECT_EQ(m.reg(R(1)), 1u);
    EXPECT_EQ(m.reg(R(9)), 0u);
    EXPECT_EQ(m.reg(R(2)), 1u);
}

TEST(ControlFlow, ASpinningProgramIsRecognisedAsIdle) {
    // "while (pir empty) ;" with nothing to change it, and a self-goto.
    Machine m;
    EXPECT_EQ(m.Run({Branch(38, kPc, Rel16(0, 0)), Nop()}, 1000000), StopReason::kIdle);
    Machine counting;
    // A loop that counts is not idle; it ends when the budget does.
    EXPECT_EQ(counting.Run({Inc(1), Goto24(0, 0), Nop()}, 100000), StopReason::kLimit);
}

}  // namespace
}  // namespace talvor::board::testing
