#pragma once
// How a code page 437 byte is shown on a terminal: as its Unicode
// equivalent in UTF-8, or as an ASCII stand-in when the terminal is not UTF-8.
#include <cstdint>
#include <string>

namespace talvor::console {

std::string glyph_text(uint8_t character, bool utf8);

}  // namespace talvor::console
