/*
 * Declares the Qt implementation of UserInterface, showing its boxes and dialogs over one parent
 * widget.
 */
#pragma once
// Message boxes and file dialogs on the screen.

#include <QPointer>
#include <QWidget>

#include "scope/app/user_interface.h"

namespace talvor::scope {

class QtUserInterface : public UserInterface {
  public:
    void set_parent(QWidget* parent) { parent_ = parent; }
    void Message(const std::string& text) override;
    bool AskOkCancel(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    std::optional<std::string> OpenSettingsFile() override;
    std::optional<std::string> SaveSettingsFile() override;
    std::optional<std::string> SavePictureFile() override;

  private:
    // QPointer becomes null once the parent widget is destroyed, so later dialogs open without a
    // parent.
    QPointer<QWidget> parent_;
};

}  // namespace talvor::scope
