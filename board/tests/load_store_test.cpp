// CAU loads and stores: every size code, post-modification by step,
// decrement, register and reverse carry, and I/O register transfers.
#include <gtest/gtest.h>

#include "board/tests/machine.h"
#include "board/tests/words.h"

namespace talvor::board::testing {
namespace {

using isa::load_store::kIncrementDecrement;
using isa::load_store::kIncrementStep;

TEST(LoadStore, LoadsOfEverySize) {
    // size code: 0 high byte (into bits 15..8), 1 byte, 2 half, 3 long.
    const struct {
        uint32_t size, before, after;
    } cases[] = {
        {0, 0x123456, 0x12EF56},
        {1, 0x123456, 0xFFFFEF},  // bytes and halves are sign-extended
        {2, 0x123456, 0xFFCDEF},
        {3, 0x123456, 0xABCDEF},  // long words give their low 24 bits
    };
    for (const auto& c : cases) {
        Machine m;
        m.dsp.write32(0x100, 0x89ABCDEF);
        m.reg(R(1)) = c.before;
        m.Run({LoadDirect(R(1), 0x100, c.size)});
        EXPECT_EQ(m.reg(R(1)), c.after) << "size " << c.size;
    }
    Machine positive;
    positive.dsp.write32(0x100, 0x00007F7F);
    positive.Run({LoadDirect(R(1), 0x100, 1), LoadDirect(R(2), 0x100, 2)});
    EXPECT_EQ(positive.reg(R(1)), 0x7Fu);
    EXPECT_EQ(positive.reg(R(2)), 0x7F7Fu);
}

TEST(LoadStore, StoresOfEverySize) {
    const struct {
        uint32_t size, memory;
    } cases[] = {
        {0, 0x555555F0},
        {1, 0x555555F1},
        {2, 0x5555F0F1},
        {3, 0xFF80F0F1},  // the 24-bit value sign-extended to 32 bits
    };
    for (const auto& c : cases) {
        Machine m;
        m.dsp.write32(0x100, 0x55555555);
        m.reg(R(1)) = 0x80F0F1;
        m.Run({StoreDirect(R(1), 0x100, c.size)});
        EXPECT_EQ(m.dsp.read32(0x100), c.memory) << "size " << c.size;
    }
}

TEST(LoadStore, PostModificationStepsByTheTransferSize) {
    const struct {
        uint32_t size, increment, after;
    } cases[] = {
        {3, kIncrementStep, 0x204},
        {2, kIncrementStep, 0x202},
        {1, kIncrementStep, 0x201},
        {3, kIncrementDecrement, 0x1FC},
        {2, kIncrementDecrement, 0x1FE},
        {3, isa::load_store::kIncrementNone, 0x200},
        {3, R(15), 0x20C},  // "*r2++r15" with r15 = 12
    };
    for (const auto& c : cases) {
        Machine m;
        m.reg(R(2)) = 0x200;
        m.reg(R(15)) = 12;
        m.dsp.write32(0x200, 0x1234);
        m.Run({LoadRef(R(1), {R(2), c.increment}, c.size)});
        EXPECT_EQ(m.reg(R(1)), c.size == 1 ? 0x34u : 0x1234u);
        EXPECT_EQ(m.reg(R(2)), c.after) << "size " << c.size << " increment " << c.increment;
    }
    // The loaded value wins over the pointer's step when they are one register.
    Machine same;
    same.reg(R(2)) = 0x200;
    same.dsp.write32(0x200, 0x777);
    same.Run({LoadRef(R(2), {R(2), kIncrementStep})});
    EXPECT_EQ(same.reg(R(2)), 0x777u);
}

uint32_t Reverse3(uint32_t k) {
    return ((k & 1) << 2) | (k & 2) | ((k >> 2) & 1);
}

TEST(LoadStore, ReverseCarryStoresInBitReversedOrder) {
    // r2 = 0x1000; r15 = 16 (half of 8 words); do 2 words 8 times:
    //   *r2##r15 = r3;  r3 += 1
    Machine m;
    m.reg(R(2)) = 0x1000;
    m.reg(R(15)) = 16;
    m.Run({DoCount(2, 8), StoreRef(R(3), {R(2), R(15), true}), AddImmediate24(R(3), R(3), 1)});
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(m.dsp.read32(0x1000 + 4 * Reverse3(k)), k) << "value " << k;
    }
    // "##" without a register steps by the size with the carry running down.
    Machine step;
    step.reg(R(2)) = 0x1004;
    step.Run({LoadRef(R(1), {R(2), kIncrementStep, true})});
    EXPECT_EQ(step.reg(R(2)), 0x1002u);
}

TEST(LoadStore, IoRegisterTransfers) {
    Machine m;
    m.reg(R(1)) = 0x12345;
    m.reg(R(3)) = 0x300;
    m.dsp.write32(0x300, 0xBEEF);
    m.Run({
        StoreIo(R(1), isa::kIoPir, 2),                         // pir = r1
        LoadIo(R(2), isa::kIoPir, 2),                          // r2 = pir
        IoFromMemory(isa::kIoPdr, {R(3), kIncrementStep}, 2),  // pdr = *r3++
        LoadIo(R(4), isa::kIoPdr, 3),                          // r4 = pdr.l
        IoToMemory(isa::kIoPdr, {R(3)}, 2),                    // *r3 = pdr
        StoreIo(R(1), isa::kIoObuf, 3),                        // obuf = r1 (loops back)
        LoadIo(R(5), isa::kIoIbuf, 3),                         // r5 = ibuf
    });
    EXPECT_EQ(m.dsp.pir, 0x2345u);
    EXPECT_EQ(m.reg(R(2)), 0x2345u);
    EXPECT_EQ(m.reg(R(4)), 0xBEEFu);
    EXPECT_EQ(m.dsp.read16(0x302), 0xBEEFu);
    EXPECT_EQ(m.reg(R(3)), 0x302u);
    EXPECT_EQ(m.reg(R(5)), 0x12345u);
}

TEST(LoadStore, InputBufferConditionsFollowTheLoopBack) {
    // if (ibf) r6 += 1 style: count ibe before and after an obuf write.
    constexpr uint32_t kIbe = 32, kIbf = 33;
    Machine m;
    m.Run({CauStep(R(6), true, {true, 0}),  // unconditional: r6 = 1
           Branch(kIbf, 0, 0x100), Nop(),   // not full yet: falls through
           StoreIo(R(6), isa::kIoObuf, 3), Branch(kIbe, 0, 0x100),
           Nop(),  // full now: falls through
           LoadIo(R(7), isa::kIoIbuf, 3), Branch(kIbf, 0, 0x100),
           Nop()});  // taken again? no: empty after the read
    EXPECT_EQ(m.reg(R(7)), 1u);
    EXPECT_EQ(m.dsp.core().state().pc, 4u * 9) << "no branch to 0x100 was taken";
}

}  // namespace
}  // namespace talvor::board::testing
