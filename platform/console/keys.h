#pragma once
// Keys as the C runtime's unbuffered key functions deliver them: one byte
// for ordinary keys, a 0 or 0xE0 prefix byte followed by the scan code for
// extended keys. Programs fold an extended key into scan code times 256.
#include <cstdint>
#include <string>

namespace talvor::console::keys {

inline constexpr int kEnter = 13;
inline constexpr int kEscape = 27;
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;

// Scan codes of the extended keys the kit uses.
inline constexpr uint8_t kScanF1 = 0x3B, kScanF2 = 0x3C, kScanF3 = 0x3D, kScanF4 = 0x3E,
                         kScanF5 = 0x3F, kScanF6 = 0x40;
inline constexpr uint8_t kScanHome = 0x47, kScanUp = 0x48, kScanPageUp = 0x49, kScanLeft = 0x4B,
                         kScanRight = 0x4D, kScanEnd = 0x4F, kScanDown = 0x50, kScanPageDown = 0x51,
                         kScanCtrlLeft = 0x73, kScanCtrlRight = 0x74, kScanCtrlPageDown = 0x76,
                         kScanCtrlPageUp = 0x84;

// Folded values (scan code times 256).
inline constexpr int folded(uint8_t scan) {
    return scan * 256;
}
inline constexpr int kF1 = folded(kScanF1), kF2 = folded(kScanF2), kF3 = folded(kScanF3),
                     kF5 = folded(kScanF5), kF6 = folded(kScanF6), kHome = folded(kScanHome),
                     kUp = folded(kScanUp), kPageUp = folded(kScanPageUp),
                     kLeft = folded(kScanLeft), kRight = folded(kScanRight),
                     kEnd = folded(kScanEnd), kDown = folded(kScanDown),
                     kPageDown = folded(kScanPageDown), kCtrlLeft = folded(kScanCtrlLeft),
                     kCtrlRight = folded(kScanCtrlRight);

// The bytes of an extended key: function keys come with prefix 0, the
// cursor block with 0xE0, as on an enhanced keyboard.
inline std::string extended(uint8_t scan) {
    bool function_key = scan >= kScanF1 && scan <= 0x44;
    return std::string{static_cast<char>(function_key ? 0x00 : 0xE0), static_cast<char>(scan)};
}

}  // namespace talvor::console::keys
