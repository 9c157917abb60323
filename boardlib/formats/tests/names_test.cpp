/*
 * Checks the names derived from an input name as typed: source, C array and object file. It also
 * checks the eight type-code texts and their fallback.
 */
#include <gtest/gtest.h>

#include "boardlib/formats/kv_formats.h"

namespace talvor::formats {
namespace {

TEST(NamesTest, DerivedFromInputAsTyped) {
    struct Case {
        const char* input;
        const char* source;
        const char* array;
        const char* object;
    };
    // Everything from the first dot of the last path component on is replaced, so "a.b.c" gives
    // "a" and "x." loses its lone dot. File names keep the directory; array names drop it. In
    // "../v1.2/prog" the only dot is in a directory, so the ending is appended.
    const Case cases[] = {
        {"filter.dsp", "filter.dsp", "filter_dsh", "filter.dso"},
        {"prog", "prog.dsp", "prog_dsh", "prog.dso"},
        {"prog.asm", "prog.dsp", "prog_dsh", "prog.dso"},
        {"a.b.c", "a.dsp", "a_dsh", "a.dso"},
        {"x.", "x.dsp", "x_dsh", "x.dso"},
        // A dot in a directory is not an extension, and a directory cannot be
        // part of a C identifier.
        {"src/filter.dsp", "src/filter.dsp", "filter_dsh", "src/filter.dso"},
        {"../v1.2/prog", "../v1.2/prog.dsp", "prog_dsh", "../v1.2/prog.dso"},
        {"./p.x", "./p.dsp", "p_dsh", "./p.dso"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(source_name(c.input), c.source);
        EXPECT_EQ(array_name(c.input), c.array);
        EXPECT_EQ(replace_extension(c.input, ".dso"), c.object);
    }
    EXPECT_EQ(replace_extension("prog.dsp", ".dsl"), "prog.dsl");
    EXPECT_EQ(replace_extension("prog", ".dss"), "prog.dss");
}

TEST(NamesTest, SymbolTypeTexts) {
    struct Case {
        uint16_t type;
        const char* text;
    };
    // Only the eight single-bit codes have texts. Zero, combinations such as 0x0003 and higher
    // bits such as 0x0100 all print as "  NO TYPE  ".
    const Case cases[] = {
        {0x0001, "CONS (0001)"}, {0x0002, "BYTE (0002)"}, {0x0004, "WORD (0004)"},
        {0x0008, "LONG (0008)"}, {0x0010, "DSPF (0010)"}, {0x0020, "IEEE (0020)"},
        {0x0040, "FUNC (0040)"}, {0x0080, "GOTO (0080)"}, {0x0000, "  NO TYPE  "},
        {0x0003, "  NO TYPE  "}, {0x0100, "  NO TYPE  "}, {0xFFFF, "  NO TYPE  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(symbol_type_text(c.type), c.text);
    }
}

}  // namespace
}  // namespace talvor::formats
