// The memory commands: display, enter, clear, unassemble and load.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "monitor/arguments.h"
#include "monitor/command_line.h"
#include "monitor/commands.h"
#include "monitor/monitor_state.h"
#include "monitor/popups.h"
#include "monitor/views.h"
#include "talvor.h"

namespace talvor::monitor {
namespace {

// Gives the type name shown in the entry prompt; kLong and any value not listed read LONG.
const char* entry_name(uint8_t type) {
    switch (type) {
        case kWord:
            return "WORD";
        case kDspFloat:
            return "DSPF";
        case kIeee:
            return "IEEE";
        default:
            return "LONG";
    }
}

// Lets blanks follow a value while any other trailing character makes the entry fail.
bool only_blanks(const char* p) {
    while (*p == ' ') ++p;
    return *p == '\0';
}

// Reads one value of the entry type; false when there is none or text follows it.
bool parse_entry_value(uint8_t type, const std::string& input, uint32_t* value) {
    // used counts the characters the reader took, starting from the first non-blank; 0 means no
    // value was found.
    const char* p = input.c_str();
    while (*p == ' ') ++p;
    size_t used = 0;
    switch (type) {
        case kWord:
            used = read_hex(p, 4, value);
            break;
        case kLong:
            used = read_hex(p, 8, value);
            break;
        case kDspFloat:
            // A negative result from the converter is clamped to 0, so it counts as no value
            // instead of turning into a huge size_t.
            used = static_cast<size_t>(std::max(0, TALVOR_AToDspf(p, value)));
            break;
        case kIeee: {
            float number = 0;
            used = static_cast<size_t>(std::max(0, TALVOR_AToIeee(p, &number)));
            // The float's bit pattern is copied unchanged into the word, so the board gets the
            // IEEE bits, not a converted integer.
            std::memcpy(value, &number, 4);
            break;
        }
        // kByte and any unknown type never yield a value.
        default:
            return false;
    }
    // Both conditions must hold. A value followed by anything but blanks is rejected as a whole,
    // which ends the loop in command_enter without writing it.
    return used > 0 && only_blanks(p + used);
}

void report_illegal(Monitor& m) {
    error_box(m, "Illegal command");
}

}  // namespace

// The readers write straight into memory_type and memory_address, so the stored type and address
// serve the next d command and the scroll keys.
void command_display(Monitor& m, const char* arguments) {
    ArgumentReader reader(arguments);
    // What the readers take is remembered even when the end check fails.
    reader.type_letter(&m.memory_type);
    reader.address(m.symbols, &m.memory_address);
    if (!reader.at_end()) return report_illegal(m);
    draw_memory_window(m);
}

// Each accepted value is written at the current address, which then moves on by the value's width.
// The first line that does not parse, an empty one included, ends the entry.
void command_enter(Monitor& m, const char* arguments) {
    ArgumentReader reader(arguments);
    reader.type_letter(&m.entry_type);
    reader.address(m.symbols, &m.entry_address);
    if (!reader.at_end()) return report_illegal(m);
    // The check for kByte comes after the readers, so a byte type stays stored in entry_type even
    // though entry is refused.
    if (m.entry_type == kByte) return error_box(m, "Byte entry not allowed, try word etc");

    // at is a local cursor, so entry_address keeps the start and the next bare e begins where this
    // one began.
    uint32_t at = m.entry_address;
    for (;;) {
        char prompt[64];
        // The address is masked to 24 bits only for the prompt. For example, at 0x1000010 is shown
        // as 0x000010, while the write still goes to the full value.
        std::snprintf(prompt, sizeof prompt, "Value (%s) for 0x%06lX ? ", entry_name(m.entry_type),
                      static_cast<unsigned long>(at & 0xFFFFFF));
        int prompt_length = static_cast<int>(std::strlen(prompt));
        m.screen.write_padded(kCommandRow, kTextColumn, prompt, 51, 7);
        // The input field starts right after the prompt and is shortened by its length, so prompt
        // and input share the kCommandLimit columns.
        std::string input =
            read_input_line(m, kTextColumn + prompt_length, kCommandLimit - prompt_length);
        uint32_t value = 0;
        if (!parse_entry_value(m.entry_type, input, &value)) break;
        if (m.entry_type == kWord) {
            // For a word only the low 16 bits are written, two bytes, and the address moves by 2.
            // The other types write four bytes and move by 4.
            auto half = static_cast<uint16_t>(value);
            TALVOR_Put(&half, at, 2);
            at += 2;
        } else {
            TALVOR_Put(&value, at, 4);
            at += 4;
        }
        // The windows are redrawn after each write, so the new value is visible while the next one
        // is prompted for.
        redraw_all(m);
    }
}

void command_clear(Monitor& m, const char* arguments) {
    ArgumentReader reader(arguments);
    reader.address(m.symbols, &m.clear_address);
    reader.byte_count(&m.clear_count);
    if (!reader.at_end()) return report_illegal(m);
    const uint32_t address = m.clear_address;
    const uint32_t count = m.clear_count;
    if (count == 0) return;

    // Words, so an odd count clears one byte more.
    uint64_t words = (static_cast<uint64_t>(count) + 1) / 2;
    const uint16_t zero = 0;
    // For example, a count of 5 gives (5+1)/2 = 3 words, so 6 bytes are cleared. The 64-bit sum
    // stops a count of 0xFFFFFFFF from wrapping to 0 words.
    for (uint64_t i = 0; i < words; ++i) {
        m.busy.advance(m.screen, 2048);
        TALVOR_Put(&zero, address + static_cast<uint32_t>(i * 2), 2);
        // The pending key is read and dropped so it is not typed into the command line; words
        // already cleared stay cleared.
        if (m.console.key_pending()) {
            console::read_folded_key(m.console);
            error_box(m, "Keyboard interrupt, clear not finished");
            break;
        }
    }
    m.busy.advance(m.screen, 0);
    redraw_all(m);
}

void command_unassemble(Monitor& m, const char* arguments) {
    ArgumentReader reader(arguments);
    reader.address(m.symbols, &m.unassemble_address);
    if (!reader.at_end()) return report_illegal(m);
    draw_unassemble_window(m);
}

// The loaders are tried in a fixed order and the first success wins, so a file TALVOR_KvLoad
// accepts is never read as a symbol file.
Loaded load_file(Monitor& m, const std::string& file_name) {
    if (TALVOR_KvLoad(file_name.c_str(), 0)) return Loaded::program;
    if (m.symbols.read_file(file_name)) return Loaded::symbols;
    if (TALVOR_CoffLoad(file_name.c_str(), 0)) return Loaded::program;
    return Loaded::nothing;
}

// Loading a program puts the monitor back to reset at address 0 and empties the symbol table. A
// symbol file therefore has to be loaded after its program, and loading one leaves the run state
// alone.
void command_load(Monitor& m, const char* arguments) {
    ArgumentReader reader(arguments);
    std::string file_name;
    reader.file_name(&file_name);
    switch (load_file(m, file_name)) {
        case Loaded::nothing:
            return error_box(m, "Unable to read input file");
        case Loaded::program:
            m.stop_address = 0;
            m.run_state = RunState::reset;
            m.symbols.clear();
            m.unassemble_address = 0;
            break;
        case Loaded::symbols:
            break;
    }
    redraw_all(m);
}

}  // namespace talvor::monitor
