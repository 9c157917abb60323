/*
 * Maps one curses key code to the bytes a PC getch would give. Cursor keys and F1 to F10 become
 * two-byte extended sequences, Enter, Backspace, Tab and Escape become single bytes, and printable
 * ASCII passes through. Codes bound at kBoundKeyBase are unpacked to their scan code, and anything
 * else yields an empty string.
 */
#include "platform/console/key_translation.h"

#include <curses.h>

#include "platform/console/keys.h"

namespace talvor::console {

std::string translate_curses_key(int code) {
    using namespace keys;
    switch (code) {
        case KEY_UP:
            return extended(kScanUp);
        case KEY_DOWN:
            return extended(kScanDown);
        case KEY_LEFT:
            return extended(kScanLeft);
        case KEY_RIGHT:
            return extended(kScanRight);
        case KEY_HOME:
            return extended(kScanHome);
        case KEY_END:
            return extended(kScanEnd);
        case KEY_PPAGE:
            return extended(kScanPageUp);
        case KEY_NPAGE:
            return extended(kScanPageDown);
        case KEY_ENTER:
        // All three forms of Return give the one Enter byte.
        case '\n':
        case '\r':
            return std::string(1, static_cast<char>(kEnter));
        case KEY_BACKSPACE:
        case 127:
        case 8:
            return std::string(1, static_cast<char>(kBackspace));
        case '\t':
            return std::string(1, static_cast<char>(kTab));
        case 27:
            return std::string(1, static_cast<char>(kEscape));
        default:
            break;
    }
    if (code >= KEY_F(1) && code <= KEY_F(10)) {
        // F keys are consecutive in both numberings: KEY_F(4) gives 0x3B + 3 = 0x3E, sent as 0x00,
        // 0x3E.
        return extended(static_cast<uint8_t>(kScanF1 + (code - KEY_F(1))));
    }
    if (code >= kBoundKeyBase && code < kBoundKeyBase + 0x100) {
        // For example 0x2000 + 0x73 gives scan 0x73, sent as 0xE0, 0x73.
        return extended(static_cast<uint8_t>(code - kBoundKeyBase));
    }
    if (code >= 0x20 && code < 0x7F) return std::string(1, static_cast<char>(code));
    return {};
}

}  // namespace talvor::console
