// The memory window: four bytes a line in the chosen number format.
#include <cstdio>
#include <cstring>

#include "monitor/monitor_state.h"
#include "monitor/views.h"
#include "talvor.h"

namespace talvor::monitor {
namespace {

// Letters, digits, punctuation and blank as themselves, whatever the locale.
char shown_as_character(uint8_t byte) {
    // Only bytes 0x20 to 0x7E are printed as themselves; 0x7F and every other byte become a dot.
    return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
}

// Renders one 32-bit word read from the board in the window's display type.
std::string formatted(uint8_t type, uint32_t word) {
    char text[96];
    uint8_t b[4];
    // The four bytes are shown in the order they lie in the word's memory, as TALVOR_Get filled
    // it.
    std::memcpy(b, &word, 4);
    switch (type) {
        case kByte:
            std::snprintf(text, sizeof text, "%02X %02X %02X %02X      ASCII [%c%c%c%c]", b[0],
                          b[1], b[2], b[3], shown_as_character(b[0]), shown_as_character(b[1]),
                          shown_as_character(b[2]), shown_as_character(b[3]));
            break;
        case kWord:
            // The low half comes first: the word 0x12345678 is shown as 5678 1234.
            std::snprintf(text, sizeof text, "%04X %04X", word & 0xFFFF, word >> 16);
            break;
        case kDspFloat:
            std::snprintf(text, sizeof text, "%s    DSPF", TALVOR_DspfToA(&word));
            break;
        case kIeee: {
            float value;
            std::memcpy(&value, &word, 4);
            std::snprintf(text, sizeof text, "%s    IEEE", TALVOR_IeeeToA(&value));
            break;
        }
        // kLong and any unknown type fall through to eight hex digits.
        default:
            std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(word));
    }
    return text;
}

}  // namespace

// %12.12s right-aligns the symbol name in 12 columns and cuts longer names to 12. The address is
// masked to 24 bits.
std::string memory_line(const Monitor& m, uint32_t address) {
    char prefix[40];
    std::string name = m.symbols.name_at(address, kDataSymbols);
    std::snprintf(prefix, sizeof prefix, "%12.12s %06lX: ", name.c_str(),
                  static_cast<unsigned long>(address & 0xFFFFFF));
    uint32_t word = 0;
    // A failed read is shown as such rather than as whatever the buffer held.
    if (TALVOR_Get(address, &word, 4) == 0) return std::string(prefix) + "(not readable)";
    return prefix + formatted(m.memory_type, word);
}

void draw_memory_window(Monitor& m) {
    draw_title(m.screen, m.memory, m.memory_active);
    for (int line = 0; line < m.memory.body_rows; ++line) {
        // Each line is 4 bytes further on; the addition wraps in 32 bits near the top of the
        // address space.
        uint32_t address = m.memory_address + static_cast<uint32_t>(line) * 4;
        draw_body_line(m.screen, m.memory, line, memory_line(m, address), m.memory.body_attribute);
    }
}

// The three windows are drawn in a fixed order: memory, unassemble, then registers.
void redraw_all(Monitor& m) {
    draw_memory_window(m);
    draw_unassemble_window(m);
    draw_register_window(m);
}

}  // namespace talvor::monitor
