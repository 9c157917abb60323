#include "platform/console/glyphs.h"

namespace talvor::console {
namespace {

struct Glyph {
    uint8_t code;
    const char* utf8;
    char ascii;
};

// The code page 437 glyphs the kit's console programs draw.
constexpr Glyph kGlyphs[] = {
    {0x10, "\u25BA", '>'}, {0x11, "\u25C4", '<'}, {0xB0, "\u2591", '#'}, {0xB1, "\u2592", '#'},
    {0xB2, "\u2593", '#'}, {0xDB, "\u2588", '#'}, {0xFE, "\u25A0", '*'}, {0xC4, "\u2500", '-'},
    {0xB3, "\u2502", '|'}, {0xFA, "\u00B7", '.'},
};

}  // namespace

std::string glyph_text(uint8_t character, bool utf8) {
    if (character >= 0x20 && character < 0x7F) return std::string(1, static_cast<char>(character));
    for (const auto& glyph : kGlyphs) {
        if (glyph.code == character) return utf8 ? glyph.utf8 : std::string(1, glyph.ascii);
    }
    // A NUL cell is a blank; anything else unknown is shown as a dot, never
    // as a control byte that would upset the terminal.
    return character == 0 ? " " : (utf8 ? "\u00B7" : ".");
}

}  // namespace talvor::console
