#pragma once
// The console for tests: keys come from a script, the screen stays in
// memory, and every wait for a key leaves a snapshot of the screen behind,
// so a test can look at what was shown when a box was waiting.
#include <deque>
#include <string>
#include <vector>

#include "platform/console/console.h"

namespace talvor::console {

class MemoryConsole : public Console {
  public:
    // Placed in a script, marks the next key as typed while the program is
    // busy: key_pending() reports it. Other keys are typed only when the
    // program waits for one, as a user answering the screen would.
    static constexpr char kTypedWhileBusy = '\x01';

    // Keys as bytes; use keys::extended() for extended keys.
    explicit MemoryConsole(std::string script = {});

    void add_keys(const std::string& bytes);

    void begin_screen() override { screen_started_ = true; }
    void end_screen() override { screen_started_ = false; }
    void present() override {}
    // An exhausted script answers F3, so a program under test always ends.
    int get_key() override;
    bool key_pending() override;
    void print(std::string_view text) override { printed_.append(text); }
    int plain_key() override { return get_key(); }

    // The screen at each get_key call, in order.
    const std::vector<Screen>& snapshots() const { return snapshots_; }
    // The last snapshot whose given row contains the text, or nullptr.
    const Screen* snapshot_with(int row, std::string_view text) const;
    const std::string& printed() const { return printed_; }
    bool screen_started() const { return screen_started_; }
    // Keys the program asked for after the script ran out.
    int keys_past_end() const { return past_end_; }

  private:
    std::deque<char> script_;
    std::vector<Screen> snapshots_;
    std::string printed_;
    bool screen_started_ = false;
    bool pending_f3_second_byte_ = false;
    int past_end_ = 0;
};

}  // namespace talvor::console
