#pragma once
// varnel on the in-memory console against a private talvord: a key script
// in, the screens it showed out; programs and symbol files assembled by
// quillon in a temporary directory.
#include <string>
#include <vector>

#include "platform/console/keys.h"
#include "platform/console/memory_console.h"
#include "testsupport/driver_fixture.h"

namespace talvor::monitor::testing {

using console::keys::extended;

inline const std::string kEnter = "\r";
inline const std::string kF2 = extended(console::keys::kScanF2);
inline const std::string kF5 = extended(console::keys::kScanF5);
inline const std::string kF6 = extended(console::keys::kScanF6);
inline const std::string kUp = extended(console::keys::kScanUp);
inline const std::string kDown = extended(console::keys::kScanDown);
inline const std::string kPageUp = extended(console::keys::kScanPageUp);
inline const std::string kPageDown = extended(console::keys::kScanPageDown);
inline const std::string kHome = extended(console::keys::kScanHome);
inline const std::string kEnd = extended(console::keys::kScanEnd);
inline const std::string kLeft = extended(console::keys::kScanLeft);
inline const std::string kRight = extended(console::keys::kScanRight);
inline const std::string kCtrlLeft = extended(console::keys::kScanCtrlLeft);
inline const std::string kCtrlRight = extended(console::keys::kScanCtrlRight);

// The key after this is typed while varnel is busy (clearing, waiting for the DSP).
inline const std::string kWhileBusy(1, console::MemoryConsole::kTypedWhileBusy);

// A command typed and entered.
inline std::string cmd(const std::string& text) {
    return text + kEnter;
}

class MonitorTest : public talvor::testing::DriverTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs varnel to its end (the script ends with F3 by itself).
    int run(const std::vector<std::string>& arguments, const std::string& keys);
    // The screen while varnel waited for the key that ended it.
    const console::Screen& last_screen() const;
    // The last screen that showed the text on the row; fails the test if none.
    const console::Screen& screen_with(int row, const std::string& text) const;
    const console::Screen& first_screen_with(int row, const std::string& text) const;
    const console::MemoryConsole& console() const { return *console_; }

    std::string write_file(const std::string& name, const std::string& content) const;
    // Assembles source with quillon /s; returns the path without extension.
    std::string assemble(const std::string& name, const std::string& source) const;

    void put_words(uint32_t address, const std::vector<uint32_t>& words) const;
    uint32_t get_word(uint32_t address) const;

    std::string dir_;
    std::unique_ptr<console::MemoryConsole> console_;
};

}  // namespace talvor::monitor::testing
