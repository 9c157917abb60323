// The test-side word builders produce the instructions they are named for:
// each is read back by the decoder.
#include <gtest/gtest.h>

#include "board/tests/words.h"
#include "decoder/decode.h"

namespace talvor::board::testing {
namespace {

// Each builder's word must decode to the exact text, so a change in either the builders or the
// decoder's spelling fails here.
TEST(WordBuilders, DecodeAsTheStatementsTheyStandFor) {
    // The table is local to the test; word holds the 32-bit instruction a builder returned.
    const struct {
        uint32_t word;
        const char* text;
    } cases[] = {
        {Branch(5, kPc, 0x10), "if ( eq ) goto pc + 0x0010"},
        {Return(), "return (r14)"},
        {DecrementBranch(R(1), 0, 0x40), "if ( r1-- >= 0 ) goto 0x0040"},
        {Call16(R(5), 4), "call r5 + 0x0004 (r14)"},
        {Load16(R(1), 0, 0x1234), "r1 = 0x1234"},
        {AddImmediate24(R(5), R(5), 0x10), "r5e = r5 + 0x0010"},
        {Dauc(3), "dauc = 0x0003"},
        {Ioc(0x0A0000), "ioc = 0x0A0000"},
        {DoCount(5, 5), "do 0x04, 0x004"},
        {DoRegister(5, R(5)), "do 0x04, r5"},
        {Goto24(0, 0x121234), "goto 0x121234"},
        {Load24(R(5), 0x123456), "r5e = 0x123456"},
        {Call24(0x800), "call 0x000800 (r14)"},
        {CauRegister(isa::kCauAdd, R(3), R(2), R(1)), "r3e = r1 + r2"},
        {CauRegister(isa::kCauAdd, R(3), R(2), R(1), {false, 5}), "if ( eq ) r3 = r1 + r2"},
        {CauMove(R(3), R(1)), "r3e = r1"},
        {CauStep(R(3), false), "r3e--"},
        {CauImmediate(isa::kCauSubtract, R(3), 0x10), "r3e -= 0x0010"},
        {LoadDirect(R(5), 0x100), "r5e = *0x0100"},
        {StoreDirect(R(5), 0x100, 0), "*0x0100 = r5h"},
        {LoadRef(R(5), {R(2), isa::load_store::kIncrementStep}), "r5e = *r2++"},
        {StoreRef(R(5), {R(2), R(15), true}), "*r2++r15r = r5e"},
        {LoadIo(R(5), isa::kIoIbuf, 2), "r5 = ibuf"},
        {IoFromMemory(isa::kIoPdr, {R(3), isa::load_store::kIncrementStep}, 2), "pdr = *r3++"},
        {Dau({isa::group::kDauA + 1, 0, false, false, Mem(1, 7), Mem(2, 7), Mem(3, 7)}),
         "*r3++ = a0 = *r2++ + a1 * *r1++"},
        {Dau({isa::group::kDauB + 4, 1, false, false, Mem(2, 7), Mem(1, 7), Mem(3, 7)}),
         "a1 = + (*r3++ = *r1++) * *r2++"},
        {Special(isa::kFunctionFloat, 1, Mem(4, 7)), "a1 = float( *r4++)"},
    };
    // The failing word is streamed in hex so a mismatch shows the bits produced, not just the two
    // texts.
    for (const auto& c : cases) EXPECT_EQ(decoder::Decode(c.word), c.text) << std::hex << c.word;
}

}  // namespace
}  // namespace talvor::board::testing
