#pragma once
// Messages on the standard error stream, for a scope that runs without
// anyone at the screen (the picture mode): nothing waits for a click.

#include <cstdio>

#include "scope/app/user_interface.h"

namespace talvor::scope {

class ConsoleUserInterface : public UserInterface {
  public:
    void Message(const std::string& text) override {
        std::fprintf(stderr, "scope: %s%s", text.c_str(),
                     !text.empty() && text.back() == '\n' ? "" : "\n");
        ++messages;
    }
    // A settings error: go on, as OK would, but remember it.
    bool AskOkCancel(const std::string& text) override {
        Message(text);
        return true;
    }
    bool AskYesNo(const std::string&) override { return false; }
    std::optional<std::string> OpenSettingsFile() override { return std::nullopt; }
    std::optional<std::string> SaveSettingsFile() override { return std::nullopt; }
    int messages = 0;
};

}  // namespace talvor::scope
