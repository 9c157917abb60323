#pragma once
// Turns the key codes curses reports into the bytes the C runtime's getch
// would have delivered for the same key on the PC keyboard.
#include <string>

namespace talvor::console {

// Codes varnel binds to escape sequences the terminal description may lack
// (Ctrl+arrows, Ctrl+Page keys): kBoundKeyBase + scan code.
inline constexpr int kBoundKeyBase = 0x2000;

// The bytes for one curses key code; empty for keys that mean nothing here.
std::string translate_curses_key(int code);

}  // namespace talvor::console
