#pragma once
// The pop-up windows: error and message boxes, help, and the symbol window.
// Each saves what it covers, waits for a key and puts the screen back.
#include <string>

namespace talvor::monitor {

struct Monitor;

inline constexpr int kNoExcludedKey = -1;

// The excluded key (a folded key value) does not dismiss the box, so a held
// function key does not close the box its own action opened.
void error_box(Monitor& m, const std::string& message, int excluded_key = kNoExcludedKey);
void message_box(Monitor& m, const std::string& message, int excluded_key = kNoExcludedKey);
void help_window(Monitor& m);
void symbol_window(Monitor& m);

}  // namespace talvor::monitor
