/*
 * Checks the listing text that ListingText builds from an assembled word image, and the layout of
 * that image. After a leading magic word, the image holds records, each an address and a byte
 * count followed by that many bytes of words. The image ends with 0xFFFFFFFF and 0. The listing
 * names the source with its extension replaced by .dsp, then for each record prints a header and
 * one line per word: the address, the word in brackets, and the decoder's text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/listing.h"
#include "assembler/tests/test_support.h"
#include "talvor.h"

namespace talvor::assembler::testing {
namespace {

std::string Decoded(uint32_t word) {
    char text[80] = {};
    TALVOR_Decode(word, text);
    return text;
}

// "<100>" is hexadecimal, so the three words sit at 0x100, 0x104 and 0x108, which is 0x0C bytes.
// The return is followed by a zero word.
TEST(Listing, OneFunctionOfThreeWords) {
    const Result result = Assemble("<100> f { nop; return; }");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(ListingText(result.words, "prog.asm"),
              "Listing file from prog.dsp\n"
              "\n"
              " Record at 000100, nbytes = 0x0000000C\n"
              "\n"
              "  000100:[00000000] " +
                  Decoded(0) +
                  "\n"
                  "  000104:[002E0000] " +
                  Decoded(0x002E0000) +
                  "\n"
                  "  000108:[00000000] " +
                  Decoded(0) +
                  "\n"
                  "\n");
    EXPECT_EQ(Decoded(0x002E0000).substr(0, 6), "return");
}

// Records are listed in image order, not sorted by address: the one at 0x1000 comes before the one
// at 0x20. Data words are run through the decoder just like code.
TEST(Listing, DataWordsAreDecodedTooAndRecordsFollowTheImage) {
    const Result result = Assemble("<1000> long v = 12345678; <20> f { return; }");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(ListingText(result.words, "x"),
              "Listing file from x.dsp\n\n"
              " Record at 001000, nbytes = 0x00000004\n\n"
              "  001000:[12345678] " +
                  Decoded(0x12345678) +
                  "\n\n"
                  " Record at 000020, nbytes = 0x00000008\n\n"
                  "  000020:[002E0000] " +
                  Decoded(0x002E0000) +
                  "\n"
                  "  000024:[00000000] " +
                  Decoded(0) + "\n\n");
}

// An empty program yields only the magic word and the terminator, and its listing has no record.
TEST(Listing, EmptyProgramHasOnlyTheHeader) {
    const Result result = Assemble("");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.words, (std::vector<uint32_t>{0x564B5F5F, 0xFFFFFFFF, 0}));
    EXPECT_EQ(ListingText(result.words, "empty.dsp"), "Listing file from empty.dsp\n\n");
}

// Tracing the words: f and g share the record at 0 with 12 bytes. h opens a record at 4 with 4
// bytes. The empty e gives a record at 0x40 with 0 bytes. k opens a record at 0x50 with 4 bytes.
// Then comes the terminator.
TEST(Image, RecordsJoinWhenContiguousAndSplitOnJumps) {
    // Two adjacent functions share a record; <N> moving back opens another
    // that overlaps; an empty function before a jump leaves a record of 0.
    const Result result =
        Assemble("f { return; } g { nop; } <4> h { nop; } <40> e { } <50> k { nop; }");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.words, (std::vector<uint32_t>{0x564B5F5F, 0, 12, 0x002E0000, 0, 0, 4, 4, 0,
                                                   0x40, 0, 0x50, 4, 0, 0xFFFFFFFF, 0}));
}

}  // namespace
}  // namespace talvor::assembler::testing
