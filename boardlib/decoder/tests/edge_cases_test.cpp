// Words with known lines: the documented edge cases, words the assembler
// emits, and the longest line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decoder/decode.h"
#include "isa/isa.h"
#include "talvor.h"

namespace {

struct Case {
    uint32_t word;
    const char* text;
};

// Decodes through the exported C entry into an 80-byte buffer, as the
// monitor and the listing do, and checks nothing past the line is touched.
std::string DecodeC(uint32_t word) {
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(TALVOR_Decode(word, buffer), buffer);
    const std::size_t length = std::strlen(buffer);
    for (std::size_t i = length + 1; i < sizeof buffer; ++i) {
        EXPECT_EQ(buffer[i], '#') << "byte " << i << " written for word " << std::hex << word;
    }
    return buffer;
}

void ExpectLines(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << c->word);
        EXPECT_EQ(talvor::decoder::Decode(c->word), c->text);
        EXPECT_EQ(DecodeC(c->word), c->text);
    }
}

constexpr Case kEdgeCases[] = {
    {0x00000000, "nop"},
    {0x003E0000, "ireturn"},
    {0x002E0000, "return (r14)"},
    {0x002E0004, ""},
    {0x00A00100, "if ( eq ) goto 0x0100"},
    {0x00AF0010, "if ( eq ) goto pc + 0x0010"},
    {0x00A50000, "if ( eq ) goto r5"},
    {0x00B00004, ""},
    {0x05800200, "if ( ireq1_lo ) goto 0x0200"},
    {0x0C200040, "if ( r1-- >= 0 ) goto 0x0040"},
    {0x14201234, "r1 = 0x1234"},
    {0x176A0000, "ioc = 0x0A0000"},
    {0x17400003, "dauc = 0x0003"},
    {0x17410003, ""},
    {0x18030841, "r3 = r1 + r2"},
    {0x18030041, "r3 = r3 + r2"},
    {0x18030A01, "r3 = r1"},
    {0x180302E0, "r3++"},
    {0x188302E0, "r3--"},
    {0x98035E01, "if ( eq ) r3e = r1"},
    {0x180356E0, "if ( eq ) r3++"},
    {0x18035C41, "if ( eq ) r3 = r1 + r2"},
    {0x98030841, "r3e = r1 + r2"},
    {0x18430841, "r3 = r2 - r1"},
    {0x18A30841, "r3 = - r2"},
    {0x18E30841, "r3 - r2"},
    {0x1A830010, "r3 -= 0x0010"},
    {0x1A430010, "r3 = 0x0010 - r3"},
    {0x1A030010, ""},
    {0x1C850100, "r5 = *0x0100"},
    {0x1D050100, "*0x0100 = r5h"},
    {0x1C8F0100, "pc = *0x0100"},
    {0x1EA50057, "r5 = *r2++"},
    {0x1FE50451, "*r2++r15r = r5e"},
    {0x1EA50050, "r5 = *r2"},
    {0x1E850004, "r5 = ibuf"},
    {0x1CA40077, "ibuf = *r3++"},
    {0x2405C79F, "*r3++ = a0 = *r1++ + a1 * *r2++"},
    {0x2785C79F, "*r3++r = a0 = - *r1++ - a1 * *r2++"},
    {0x3045C787, "a2 = *r1++"},
    {0x3445C785, "obuf = a2 = *r1++ + *r2++"},
    {0x3825C79F, "a1 = (*r3++ = *r1++) + *r2++"},
    {0x4025C79F, "a1 = a0 + (*r3++ = *r1++) * *r2++"},
    {0x5025C79F, "a1 = + (*r3++ = *r1++) * *r2++"},
    {0x6025C79F, "*r3++ = a1 = a0 + *r1++ * *r2++"},
    {0x79201387, "a1 = float( *r4++)"},
    {0x7D201387, "a1 = float24( *r4++)"},
    {0x2405FF79, "*r2++r15 = a0 = *r2-- + a1 * *r2++"},
    {0x8C040010, "do 0x04, 0x010"},
    {0x8C240005, "do 0x04, r5"},
    {0x8C040810, ""},
    {0x94A01234, "r5e = 0x1234"},
    {0xA2401234, "goto 0x121234"},
    {0xA0050000, "goto r5"},
    {0xA0051234, "goto r5 + 0x001234"},
    {0xC2453456, "r5e = 0x123456"},
    {0xE00E0800, "call 0x000800 (r14)"},
    {0x08000000, ""},
    {0x80000000, ""},
};

TEST(DecodeEdgeCases, DocumentedTable) {
    ExpectLines(std::begin(kEdgeCases), std::end(kEdgeCases));
}

// Words the assembler emits for its documented statements; the decoder must
// read them back in its own notation.
constexpr Case kAssemblerWords[] = {
    {0x98030841, "r3e = r1 + r2"},
    {0x98030040, "r3e = r3 + r2"},
    {0x98030A01, "r3e = r1"},
    {0xC0011234, "r1e = 0x001234"},
    {0x94A50010, "r5e = r5 + 0x0010"},
    {0x1EE50057, "r5e = *r2++"},
    {0x1FE50451, "*r2++r15r = r5e"},
    {0x30400787, "a2 = *r1++"},
    {0x2405C79F, "*r3++ = a0 = *r1++ + a1 * *r2++"},
};

TEST(DecodeEdgeCases, AssemblerWordsReadBack) {
    ExpectLines(std::begin(kAssemblerWords), std::end(kAssemblerWords));
}

// Rules of the formats not covered by the table above.
constexpr Case kFormatRules[] = {
    {0x00200000, ""},                             // return with no register
    {0x002F0000, ""},                             // return has no pc alias
    {0x00000004, ""},                             // condition 0: no 16-bit "goto"
    {0x07E00000, ""},                             // condition 63 is invalid
    {0x05E00100, "if ( ireq2_hi ) goto 0x0100"},  // highest condition
    {0x10000040, ""},                             // call with link code 0
    {0x11C00040, "call 0x0040 (r14)"},
    {0x15E00000, ""},  // G 5 destination 15: not pc
    {0x142F0004, "r1 = pc + 0x0004"},
    {0x1A630010, "r3 #= 0x0010"},
    {0x1B430010, "r3 |= 0x0010"},
    {0x9BE30010, "r3e & 0x0010"},
    {0x1B230010, ""},  // op 9 has no immediate form
    {0x18030440, ""},  // condition code 0 in the prefix
    {0x18235440, "if ( eq ) r3 = r2 * 2"},
    {0x18230841, "r3 = r2 * 2"},  // given rS1 is not printed
    {0x19430841, "r3 = r1 | r2"},
    {0x19E30841, "r3 & r2"},
    {0x18030821, "r3 = r1 + r1"},
    {0x18030801, ""},                   // rS2 code 0 is invalid
    {0x1DE50451, "*r2++r15r = obufe"},  // I/O register through memory
    {0x1C000100, ""},                   // base code 0 is no register
    {0x1EC50052, ""},                   // register/io form, bits 9..5 set
    {0x1E850024, ""},
    {0x1F6507B6, "*r22--r = r5l"},
    {0x1CA10077, ""},  // io register code 1
    {0x3C000000, ""},  // G 15: multiplicand 7
    {0x54000000, ""},  // G 21: multiplicand 1.0 in form B
    {0x74000000, ""},  // G 29: multiplicand 1.0 in form C
    {0x781E3C07, ""},  // X and Y pointers 15
    {0x7C000007, ""},  // special function 8
    {0x7F800007, ""},  // special function 15
    {0x7A803B07, "a0 = ifalt( *r14--)"},
    {0x7A003B1F, "*r3++ = a0 = round( *r14--)"},  // bit 25 is a function bit here
    {0x8C200000, ""},                             // do with register code 0
    {0xA00F0000, "goto pc"},
    {0xA0100004, ""},  // goto base code 16
    {0xFFFFFFFF, ""},
};

TEST(DecodeEdgeCases, FormatRules) {
    ExpectLines(std::begin(kFormatRules), std::end(kFormatRules));
}

TEST(DecodeEdgeCases, LongestLineFillsTheLimit) {
    using namespace talvor::isa;
    const uint32_t r14 = 14;
    const uint32_t plus_r19 = static_cast<uint32_t>(DauIncrementRegisterCode(19));
    const uint32_t word = kDauFormBBase | dau::kMultiplicand.Put(0) | dau::kZReverse.Put(1) |
                          dau::kNegate.Put(1) | dau::kSign.Put(1) | dau::kAccumulator.Put(0) |
                          dau::kXPointer.Put(r14) | dau::kXIncrement.Put(plus_r19) |
                          dau::kYPointer.Put(r14) | dau::kYIncrement.Put(plus_r19) |
                          dau::kZPointer.Put(r14) | dau::kZIncrement.Put(plus_r19);
    const std::string expected = "a0 = - a0 - (*r14++r19r = *r14++r19) * *r14++r19";
    ASSERT_EQ(expected.size(), talvor::decoder::kMaxLineLength);
    EXPECT_EQ(talvor::decoder::Decode(word), expected);
    EXPECT_EQ(DecodeC(word), expected);
}

TEST(DecodeEdgeCases, NullBufferIsRefused) {
    EXPECT_EQ(TALVOR_Decode(0, nullptr), nullptr);
}

}  // namespace
