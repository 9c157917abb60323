#pragma once
// What a full-screen console program sees: the screen model, the keyboard
// (bytes as the C runtime's getch delivers them, and a key-pending test),
// and plain text output for the time before the screen is taken over.
#include <string_view>

#include "platform/console/screen.h"

namespace talvor::console {

class Console {
  public:
    virtual ~Console() = default;

    Screen& screen() { return screen_; }

    // Takes over the display for the screen model; ends_screen gives it back.
    virtual void begin_screen() = 0;
    virtual void end_screen() = 0;
    // Shows what changed in the model since the last call.
    virtual void present() = 0;
    // Waits for a key byte (showing the screen first).
    virtual int get_key() = 0;
    // True when a key byte is waiting.
    virtual bool key_pending() = 0;
    // Plain output and one key, for messages before the screen is set up.
    virtual void print(std::string_view text) = 0;
    virtual int plain_key() = 0;

  protected:
    Screen screen_;
};

// Reads one key and folds an extended key (0 or 0xE0 prefix) into scan * 256.
int read_folded_key(Console& console);

}  // namespace talvor::console
