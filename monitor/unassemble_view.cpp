// The unassemble window: one instruction word a line, with its text.
#include <cstdio>

#include "monitor/monitor_state.h"
#include "monitor/views.h"
#include "talvor.h"

namespace talvor::monitor {

// Builds the line as the symbol name cut or padded to 12 columns, the low 24 bits of the address
// as six hex digits, the word as eight, then the decoded text cut or padded to 48; address
// 0x01000010 shows as 000010.
std::string unassemble_line(const Monitor& m, uint32_t address) {
    std::string name = m.symbols.name_at(address, kCodeSymbols);
    uint32_t word = 0;
    char decoded[64] = "(not readable)";
    // A zero result from the read leaves word at 0 and the text at "(not readable)".
    bool readable = TALVOR_Get(address, &word, 4) != 0;
    if (readable) TALVOR_Decode(word, decoded);
    char line[160];
    std::snprintf(line, sizeof line, "%12.12s %06lX: %08lX  %-48.48s", name.c_str(),
                  static_cast<unsigned long>(address & 0xFFFFFF), static_cast<unsigned long>(word),
                  decoded);
    return line;
}

void draw_unassemble_window(Monitor& m) {
    draw_title(m.screen, m.unassemble, !m.memory_active);
    for (int line = 0; line < m.unassemble.body_rows; ++line) {
        uint32_t address = m.unassemble_address + static_cast<uint32_t>(line) * 4;
        // The word at the stop address is picked out with its own attribute instead of the
        // window's body attribute.
        uint8_t attribute = address == m.stop_address ? 0x7F : m.unassemble.body_attribute;
        draw_body_line(m.screen, m.unassemble, line, unassemble_line(m, address), attribute);
    }
}

}  // namespace talvor::monitor
