// Instruction words against known encodings, and read back by the shared
// decoder so that encoder and decoder cannot drift apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/encoders/cau_words.h"
#include "assembler/encoders/control_words.h"
#include "assembler/encoders/value_check.h"
#include "talvor.h"

namespace talvor::assembler::encode {
namespace {

// Gives the shared decoder a zero-filled 80-byte buffer and returns its text up to the first NUL;
// the zero fill supplies a terminator wherever the decoder's text ends short of the buffer.
std::string Decoded(uint32_t word) {
    char text[80] = {};
    TALVOR_Decode(word, text);
    return text;
}

// Each case holds the word an encoder built, the word it must equal, and the instruction in
// assembly form, which is printed on a mismatch. For example, Goto24(5, 0x1234) gives 0xA0051234,
// with register 5 in the 0x05 byte and the offset in the low 16 bits. Leaving off CauRegister's
// fourth argument reuses the destination, and a second source of 16 gives a plain move.
TEST(Encoders, KnownWords) {
    struct Case {
        const char* what;
        uint32_t word;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"return", Return(), 0x002E0000},
        {"ireturn", InterruptReturn(), 0x003E0000},
        {"goto r5 + 0x1234", Goto24(5, 0x1234), 0xA0051234},
        {"r1 = 0x1234", Load24(1, 0x1234), 0xC0011234},
        {"r3 = r1 + r2", CauRegister(0, 3, 2, 1), 0x98030841},
        {"r3 = r3 + r2", CauRegister(0, 3, 2), 0x98030040},
        {"r3 = r1", CauRegister(0, 3, 16, 1), 0x98030A01},
        {"iff (eq) r3 = r1 + r2", CauRegister(0, 3, 2, 1, 5), 0x98035C41},
        {"r5 += 0x10", AddImmediate(5, 5, 0x10), 0x94A50010},
        {"r5 = *r2++", LoadStoreMemory(false, 3, 5, {2, 23, false}), 0x1EE50057},
        {"*r2##r15 = r5", LoadStoreMemory(true, 3, 5, {2, 17, true}), 0x1FE50451},
        {"dauc = 3", ControlSetting(26, 3), 0x17400003},
        {"do 4 with K 2", DoLoopCount(2, 3), 0x8C020003},
        {"do r3+1 with K 0", DoLoopRegister(0, 3), 0x8C200003},
    };
    for (const Case& c : cases) EXPECT_EQ(c.word, c.expected) << c.what;
}

// Only a prefix or a substring is checked, so trailing decoder text does not matter; the decoder
// writes CAU registers with an "e" after the number.
TEST(Encoders, DecoderReadsTheWordsBack) {
    EXPECT_EQ(Decoded(Return()).substr(0, 6), "return");
    EXPECT_EQ(Decoded(Call24(0x100)).substr(0, 4), "call");
    EXPECT_EQ(Decoded(Goto24(0, 0x100)).substr(0, 4), "goto");
    EXPECT_NE(Decoded(CauRegister(0, 3, 2, 1)).find("r3e = r1 + r2"), std::string::npos)
        << Decoded(CauRegister(0, 3, 2, 1));
    EXPECT_NE(Decoded(CauRegister(0, 3, 16, 1)).find("r3e = r1"), std::string::npos);
}

// FitField reads a value with the high bits set as a negative number and accepts it when its
// magnitude fits. For example, 0xFFFFFFF8 is -8 and is cut to 0xFFF8, while 0xFFFF0000 is
// -0x10000, one too large, and is refused just like 0x10000.
TEST(Encoders, FieldValuesAreCheckedByMagnitude) {
    EXPECT_EQ(FitField(0xFFFF, kLimit16), 0xFFFFu);
    EXPECT_EQ(FitField(0xFFFFFFF8, kLimit16), 0xFFF8u);  // -8
    EXPECT_EQ(FitField(0xFFFF0001, kLimit16), 0x0001u);  // -0xFFFF
    EXPECT_EQ(FitField(0x10000, kLimit16), std::nullopt);
    EXPECT_EQ(FitField(0xFFFF0000, kLimit16), std::nullopt);  // -0x10000
    EXPECT_EQ(FitField(0x80000000, kLimit24), std::nullopt);
    EXPECT_EQ(FitField(0xFFFFFF, kLimit24), 0xFFFFFFu);
}

}  // namespace
}  // namespace talvor::assembler::encode
