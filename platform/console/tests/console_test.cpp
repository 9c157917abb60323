// The screen model, the in-memory console and the terminal key and glyph tables.
#include <curses.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/console/glyphs.h"
#include "platform/console/key_translation.h"
#include "platform/console/keys.h"
#include "platform/console/memory_console.h"

namespace talvor::console {
namespace {

// A write that starts three columns from the right edge keeps three characters, and the last one
// lands at column 79. write_padded fills exactly 8 columns, from 10 to 17; column 18 keeps the
// default attribute 7.
TEST(Screen, WritesAreCutAtTheEdgeAndPaddedToWidth) {
    Screen screen;
    screen.write(49, 77, "abcdef", 0x1F);
    EXPECT_EQ(screen.text(49, 77, 3), "abc");
    EXPECT_EQ(screen.at(49, 79).attribute, 0x1F);
    screen.write_padded(3, 10, "hello", 8, 0x4C);
    EXPECT_EQ(screen.text(3, 10, 9), "hello    ");
    EXPECT_EQ(screen.at(3, 17).attribute, 0x4C);
    EXPECT_EQ(screen.at(3, 18).attribute, 7) << "one past the width is untouched";
}

TEST(Screen, SaveAndRestoreAreExactIncludingAttributes) {
    Screen screen;
    screen.write(5, 10, "underneath", 0x3B);
    Screen before = screen;
    // The saved block covers the row the pop-up overwrites, so restoring it must bring back both
    // the text and the attributes of "underneath".
    auto saved = screen.save(4, 8, 3, 64);
    screen.write_padded(5, 8, "pop-up", 64, 0x5D);
    EXPECT_NE(screen, before);
    screen.restore(saved);
    EXPECT_EQ(screen, before);
}

TEST(MemoryConsole, ScriptBytesThenF3ForeverAndSnapshotsPerWait) {
    MemoryConsole console(std::string("a").append(keys::extended(keys::kScanUp)));
    console.screen().write(0, 0, "first", 7);
    // Script keys are delivered only when a key is asked for, so none is pending before the first
    // read.
    EXPECT_FALSE(console.key_pending()) << "typed when asked for, not ahead";
    EXPECT_EQ(read_folded_key(console), 'a');
    console.screen().write(0, 0, "second", 7);
    EXPECT_EQ(read_folded_key(console), keys::kUp);
    EXPECT_FALSE(console.key_pending());
    // After the script runs out, every read yields F3, and keys_past_end reports 4 after the two
    // such reads.
    EXPECT_EQ(read_folded_key(console), keys::kF3);
    EXPECT_EQ(read_folded_key(console), keys::kF3);
    EXPECT_EQ(console.keys_past_end(), 4);
    // A snapshot is taken at each wait for a key, so each one holds the screen as it was when that
    // key was asked for.
    ASSERT_GE(console.snapshots().size(), 2u);
    EXPECT_EQ(console.snapshots()[0].text(0, 0, 5), "first");
    EXPECT_EQ(console.snapshots()[1].text(0, 0, 6), "second");
}

TEST(MemoryConsole, KeysTypedWhileBusyArePending) {
    // The kTypedWhileBusy marker makes the key after it pending as soon as the key before it has
    // been read.
    MemoryConsole console(std::string("a") + MemoryConsole::kTypedWhileBusy + "b");
    EXPECT_FALSE(console.key_pending());
    EXPECT_EQ(console.get_key(), 'a');
    EXPECT_TRUE(console.key_pending());
    EXPECT_EQ(console.get_key(), 'b');
    EXPECT_FALSE(console.key_pending());
}

// The codes map to byte strings in pairs or singles. Function keys start with a NUL byte, so those
// strings are built with an explicit length of 2. Newline and KEY_ENTER both give "\r", 127 and
// KEY_BACKSPACE both give "\b", and KEY_MOUSE and control code 3 give nothing.
TEST(KeyTranslation, CursesCodesBecomeRuntimeBytes) {
    struct Case {
        int code;
        std::string bytes;
    } cases[] = {
        {KEY_UP, "\xE0\x48"},
        {KEY_DOWN, "\xE0\x50"},
        {KEY_LEFT, "\xE0\x4B"},
        {KEY_RIGHT, "\xE0\x4D"},
        {KEY_HOME, "\xE0\x47"},
        {KEY_END, "\xE0\x4F"},
        {KEY_PPAGE, "\xE0\x49"},
        {KEY_NPAGE, "\xE0\x51"},
        {KEY_F(1), std::string("\0\x3B", 2)},
        {KEY_F(6), std::string("\0\x40", 2)},
        {kBoundKeyBase + keys::kScanCtrlLeft, "\xE0\x73"},
        {kBoundKeyBase + keys::kScanCtrlRight, "\xE0\x74"},
        {'\t', "\t"},
        {27, "\x1B"},
        {KEY_BACKSPACE, "\b"},
        {127, "\b"},
        {'\r', "\r"},
        {'\n', "\r"},
        {KEY_ENTER, "\r"},
        {'x', "x"},
        {' ', " "},
        {KEY_MOUSE, ""},
        {3, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translate_curses_key(c.code), c.bytes) << "code " << c.code;
    }
}

// With the second argument true, the glyph bytes become Unicode characters; false gives ASCII
// replacements. A control byte such as 0x1B becomes a middle dot, and 0 becomes a space.
TEST(Glyphs, MonitorGlyphsAsUnicodeOrAscii) {
    EXPECT_EQ(glyph_text(0xB1, true), "\u2592");
    EXPECT_EQ(glyph_text(0xFE, true), "\u25A0");
    EXPECT_EQ(glyph_text(0xDB, true), "\u2588");
    EXPECT_EQ(glyph_text(0x10, true), "\u25BA");
    EXPECT_EQ(glyph_text(0x11, true), "\u25C4");
    EXPECT_EQ(glyph_text('A', true), "A");
    EXPECT_EQ(glyph_text(0xDB, false), "#");
    EXPECT_EQ(glyph_text(0x1B, true), "\u00B7") << "never a raw control byte";
    EXPECT_EQ(glyph_text(0, false), " ");
}

}  // namespace
}  // namespace talvor::console
