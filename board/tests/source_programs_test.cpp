// Programs in source form, assembled by quillon, each checking one family
// of statements against values worked out independently in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "board/tests/dsp_float_helpers.h"
#include "board/tests/source_program.h"
#include "talvor.h"

namespace talvor::board::testing {
namespace {

// Numbers in the source are hexadecimal.
struct SourceRun {
    // Assembles once, then runs the program on two processors: `dsp` on its default path and
    // `general` with the general interpreter forced. Each test therefore also checks that both
    // paths reach the same stop reason, the same bytes of DspState and the same memory.
    explicit SourceRun(const std::string& source) : program(SourceProgram::Assemble(source)) {
        // A failed assembly still runs below. The console is streamed so the failure shows
        // quillon's messages.
        EXPECT_TRUE(program.ok) << program.console;
        reason = RunToPir(program, *dsp);
        // The general interpreter must end in exactly the same place.
        general->core().set_general_path(true);
        EXPECT_EQ(static_cast<int>(RunToPir(program, *general)), static_cast<int>(reason));
        EXPECT_EQ(std::memcmp(&general->core().state(), &dsp->core().state(), sizeof(DspState)), 0)
            << "the fast and general paths disagree";
        EXPECT_EQ(std::memcmp(general->memory(), dsp->memory(), DspProcessor::kMemorySize), 0)
            << "the fast and general paths disagree";
    }
    // Reads out[index] as the 32-bit word at the symbol's address plus 4 bytes per index. A name
    // quillon did not define yields address 0xFFFFFFFF from at().
    uint32_t word(const std::string& name, uint32_t index = 0) {
        return dsp->read32(program.at(name) + 4 * index);
    }
    SourceProgram program;
    std::unique_ptr<DspProcessor> dsp = std::make_unique<DspProcessor>();
    std::unique_ptr<DspProcessor> general = std::make_unique<DspProcessor>();
    // Holds kLimit only until the constructor stores the result of the first run.
    StopReason reason = StopReason::kLimit;
};

TEST(SourcePrograms, CauArithmetic) {
    SourceRun run(R"(
long out[10];
main {
    r1 = out;
    r2 = 7FFFFF;
    r3 = 1;
    r4 = r2 + r3;
    *r1++ = r4;
    r4 = r3 - r2;
    *r1++ = r4;
    r5 = 123456;
    r5 &= 0FF00;
    *r1++ = r5;
    r6 = 10;
    r6 <<<= 3;
    *r1++ = r6;
    r7 = 40;
    r7 /= 4;
    *r1++ = r7;
    r8 = 5;
    r8 - 5;
    iff (ne) r10 = r8 + r8;
    iff (eq) r9 = r8 + r8;
    *r1++ = r9;
    *r1++ = r10;
    r11 = 800000;
    r11 >>= 1;
    *r1++ = r11;
    r12 = 3;
    r12 = -r12;
    *r1++ = r12;
    r13 = 1;
    r13 = r13 - 2;
    *r1++ = r13;
    pir = r1;
}
)");
    // Any other reason means the run hit an illegal word or spent RunToPir's instruction budget
    // before writing PIR.
    ASSERT_EQ(run.reason, StopReason::kPirWrite);
    // Worked: 7FFFFF + 1 = 800000, negative as 24 bits, so the long store sign-extends it to
    // FF800000. 1 - 7FFFFF wraps to 800002 and is stored as FF800002. 123456 & FF00 = 3400, and
    // hex 10 <<<= 3 = 80. Because r8 - 5 sets eq, r10 is never written and out[6] stays 0. 800000
    // >>= 1 gives 400000, so this shift brings in a zero rather than the sign bit.
    const uint32_t expected[] = {0xFF800000, 0xFF800002, 0x3400,   0x80,       0x10,
                                 0x0A,       0,          0x400000, 0xFFFFFFFD, 0xFFFFFFFF};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(run.word("out", i), expected[i]) << "out[" << i << "]";
}

TEST(SourcePrograms, ControlStatements) {
    SourceRun run(R"(
long out[8];
main {
    r1 = 0;
    r3 = 3;
    loop {
        r1 += 1;
    } while (r3-- >= 0);
    if (r1 == 5) {
        r5 = 1;
    } else {
        r5 = 2;
    }
    r7 = 0;
    for (r6 = 0; r6 < 5; r6++) {
        r7 += 2;
    }
    r8 = 0;
    do 4 {
        r8 += 3;
    }
    r9 = 2;
    do r9 + 1 {
        r8 += 100;
    }
    r2 = 0;
    while (r2 < 7) {
        r2 += 2;
    }
    call sub;
    r12 = out;
    *r12++ = r1;
    *r12++ = r5;
    *r12++ = r7;
    *r12++ = r8;
    *r12++ = r2;
    *r12++ = r10;
    pir = r12;
}
sub {
    r10 = 42;
    return;
}
)");
    // Numbers in the source are hex, so sub's 42 is checked as 0x42. Likewise do 4 adds 3 four
    // times and do r9 + 1 adds 100 three times.
    ASSERT_EQ(run.reason, StopReason::kPirWrite) << run.program.console;
    // loop..while runs once plus once per value 3, 2, 1, 0; the do loops
    // 4 times and r9 + 1 = 3 times; while steps 0, 2, 4, 6, 8.
    const uint32_t expected[] = {5, 1, 10, 4 * 3 + 3 * 0x100, 8, 0x42};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(run.word("out", i), expected[i]) << "out[" << i << "]";
}

TEST(SourcePrograms, LoadsStoresAndReverseCarry) {
    SourceRun run(R"(
long data = 89ABCDEF;
long out[6];
<100>
long table[8];
main {
    r1 = data;
    r12 = out;
    r2 = *r1.b;
    *r12++ = r2;
    r2 = *r1.w;
    *r12++ = r2;
    r2 = *r1;
    *r12++ = r2;
    r5 = 80F0F1;
    *r12++ = r5.b;
    r12 = (out + 10);
    *r12++ = r5.w;
    r11 = table;
    r15 = 10;
    r3 = 0;
    do 8 {
        *r11##r15 = r3;
        r3 += 1;
    }
    pir = r3;
}
)");
    ASSERT_EQ(run.reason, StopReason::kPirWrite) << run.program.console;
    EXPECT_EQ(run.word("out", 0), 0xFFFFFFEFu);  // byte, sign-extended, stored as long
    EXPECT_EQ(run.word("out", 1), 0xFFFFCDEFu);
    EXPECT_EQ(run.word("out", 2), 0xFFABCDEFu);  // 24 bits kept, sign-extended on the store
    // Only the low byte written by the .b store is compared.
    EXPECT_EQ(run.word("out", 3) & 0xFF, 0xF1u);
    // (out + 10) is a hex byte offset of 16 bytes, so this .w store lands in out[4], not out[10].
    EXPECT_EQ(run.word("out", 4) & 0xFFFF, 0xF0F1u);
    // Bit-reversed addressing: the table is aligned to its size.
    ASSERT_EQ(run.program.at("table") % 32, 0u);
    for (uint32_t k = 0; k < 8; ++k) {
        // r15 = 10 is 16 bytes, half the 32-byte table. With reverse carry it visits indices 0, 4,
        // 2, 6, 1, 5, 3, 7. Here k's three bits are reversed: k = 1 gives 4, so value 1 must sit
        // in table[4].
        const uint32_t reversed = ((k & 1) << 2) | (k & 2) | ((k >> 2) & 1);
        EXPECT_EQ(run.word("table", reversed), k) << "value " << k;
    }
}

TEST(SourcePrograms, FloatingPointStatements) {
    SourceRun run(R"(
dspf xs[3] = { 1.5, -2.25, 0.5 };
dspf hs[3] = { 2.0, 4.0, -1.0 };
dspf line[3] = { 0.0, 0.0, 0.0 };
dspf out[6];
ieee raw = 1.5;
word count = 0;
main {
    r1 = xs;
    r2 = hs;
    a0 = *r1++ * *r2++;
    a0 = a0 + *r1++ * *r2++;
    r3 = out;
    *r3++ = a0 = a0 + *r1++ * *r2++;
    r1 = xs;
    r4 = line;
    a1 = (*r4++ = *r1++) * *r1;
    *r3++ = a1 = a1 - *r1;
    a2 = *r1++;
    *r3++ = a2 = - a2 + *r1;
    r5 = raw;
    *r5 = a3 = dsp(*r5);
    r6 = count;
    *r6 = a3 = int(a0);
    pir = r6;
}
)");
    ASSERT_EQ(run.reason, StopReason::kPirWrite) << run.program.console;
    // 3.0 - 9.0 - 0.5 = -6.5. Every host product and sum here is exact, which is why plain
    // equality is used.
    const float dot = 1.5f * 2.0f + -2.25f * 4.0f + 0.5f * -1.0f;
    EXPECT_EQ(FromDsp(run.word("out", 0)), dot);
    // The tap's post-increment moves r1 before the multiply, so a1 = xs[0] * xs[1] = -3.375, and
    // subtracting xs[1] gives -1.125.
    EXPECT_EQ(FromDsp(run.word("out", 1)), 1.5f * -2.25f - -2.25f);
    // a2 loads xs[1] = -2.25 and steps r1 to xs[2], so -a2 + 0.5 = 2.75.
    EXPECT_EQ(FromDsp(run.word("out", 2)), 2.25f + 0.5f);
    EXPECT_EQ(run.word("line", 0), ToDsp(1.5f)) << "the tap moved x[0] into the line";
    EXPECT_EQ(run.word("raw"), ToDsp(1.5f)) << "dsp converted the IEEE word in place";
    // count is a 16-bit word, so only two bytes are read. lround(-6.5) rounds away from zero to
    // -7.
    EXPECT_EQ(static_cast<int16_t>(run.dsp->read16(run.program.at("count"))),
              static_cast<int16_t>(std::lround(dot)));
}

TEST(SourcePrograms, EveryDauFormAndSpecialFunction) {
    SourceRun run(R"(
dspf v[2] = { 1.5, -2.25 };
dspf line[3];
dspf out[0C];
ieee iv = 1.5;
ieee back;
word ints = 0FFF9;
long iout;
main {
    r1 = v;
    r2 = line;
    r3 = out;
    a1 = *r1;
    a2 = a1 + *r1;
    *r3++ = a0 = - *r1 + a1 * *r1;
    a3 = a1 + (*r2++ = *r1) * *r1;
    *r3++ = a3 = a3;
    a3 = - (*r2++ = *r1) - *r1;
    *r3++ = a3 = a3;
    *r3++ = a0 = a2 - *r1 * *r1;
    *r3++ = a0 = *r1 * *r1;
    a0 = - (*r2 = *r1) * *r1;
    *r3++ = a0 = a0;
    r6 = ints;
    *r3++ = a0 = float(*r6);
    *r3++ = a0 = seed(*r1);
    a2 = - *r1;
    *r3++ = a0 = ifalt(a1);
    *r3++ = a2 = ifagt(a1);
    r5 = (v + 4);
    r7 = iout;
    *r7 = a0 = int(*r5);
    r4 = iv;
    *r4 = a0 = dsp(*r4);
    r8 = back;
    *r8 = a0 = ieee(*r5);
    pir = r4;
}
)");
    ASSERT_EQ(run.reason, StopReason::kPirWrite) << run.program.console;
    // r1 is never advanced, so every X and Y operand reads v[0] = 1.5. That makes a2 = a1 + 1.5 =
    // 3.0, which feeds the C forms.
    const float x = 1.5f;
    const float expected[] = {
        -x + x * x,     // A with an accumulator multiplicand, negated
        x + x * x,      // B: a1 + (tap) * X
        -x - x,         // D: - (tap) - X
        2 * x - x * x,  // C: a2 - Y * X
        x * x,          // C with 0.0
        -(x * x),       // B with 0.0 and "-"
        -7.0f,          // float of the 16-bit integer 0xFFF9
        1.0f / x,       // seed: the reciprocal to single precision
        x,              // ifalt after a negative result: taken
        -x,             // ifagt: not taken, a2 keeps -1.5
    };
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(FromDsp(run.word("out", i)), expected[i]) << "out[" << i << "]";
    }
    // Each of the three taps stored *r1, so line[0..2] all hold 1.5 in DSP form.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(run.word("line", i), ToDsp(x)) << "tap " << i;
    // (v + 4) is a byte offset, so r5 points at v[1] = -2.25.
    EXPECT_EQ(static_cast<int32_t>(run.word("iout")), -2) << "int of -2.25 to nearest";
    EXPECT_EQ(run.word("iv"), ToDsp(1.5f)) << "dsp converts the IEEE word bit-exactly";
    uint32_t ieee_bits;
    const float minus = -2.25f;
    // The expected pattern is the host float's own bits for -2.25, copied out with memcpy.
    std::memcpy(&ieee_bits, &minus, 4);
    EXPECT_EQ(run.word("back"), ieee_bits) << "ieee converts the DSP word bit-exactly";
}

}  // namespace
}  // namespace talvor::board::testing
