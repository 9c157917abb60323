#pragma once
// What the application layer asks of the user: message boxes and file
// dialogs. The window implements it; tests record it.

#include <optional>
#include <string>

namespace talvor::scope {

class UserInterface {
  public:
    virtual ~UserInterface() = default;
    // A message with an OK button.
    virtual void Message(const std::string& text) = 0;
    // OK (true) or Cancel (false).
    virtual bool AskOkCancel(const std::string& text) = 0;
    // Yes (true) or No (false).
    virtual bool AskYesNo(const std::string& text) = 0;
    // A settings file to read or to write; nothing when cancelled.
    virtual std::optional<std::string> OpenSettingsFile() = 0;
    virtual std::optional<std::string> SaveSettingsFile() = 0;
    // A PNG file for a picture of the view; nothing when cancelled.
    virtual std::optional<std::string> SavePictureFile() { return std::nullopt; }
};

}  // namespace talvor::scope
