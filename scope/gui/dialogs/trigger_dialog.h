/*
 * Declares the Trigger Settings dialog: widget pointers filled in by its constructor, working
 * values that the base's fields validate into, and a flag array holding the trigger choice for
 * every channel slot until accept. current() and flag() let other code read the current list
 * position and a slot's working flag.
 */
#pragma once
// Trigger Settings: the trigger type, its threshold or line, how many files
// a trigger saves and which channels it watches.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <array>

#include "scope/app/settings.h"
#include "scope/gui/dialogs/dialog_base.h"

namespace talvor::scope {

class TriggerDialog : public ScopeDialog {
    Q_OBJECT
  public:
    explicit TriggerDialog(ScopeFrame& frame);
    void accept() override;

    QRadioButton* type_buttons[3] = {};
    QLineEdit* threshold_edit = nullptr;
    QLineEdit* line_edit = nullptr;
    QLineEdit* files_edit = nullptr;
    QLabel* seconds = nullptr;
    QLineEdit* current_edit = nullptr;
    QCheckBox* on_off = nullptr;
    QListWidget* list = nullptr;
    QLabel* count = nullptr;
    QPushButton* back = nullptr;
    QPushButton* next = nullptr;
    QPushButton* all_on = nullptr;
    QPushButton* all_off = nullptr;
    QPushButton* channels = nullptr;

    int current() const { return current_; }
    // There is no bounds check: channel must lie in 0..kChannelSlots − 1.
    bool flag(int channel) const { return flags_[channel] != 0; }

  private:
    void UpdateEnabling();
    void UpdateSeconds();
    void FillList();
    void SetCurrent(int index);
    bool ValidateThenDo(void (TriggerDialog::*step)());
    void Back();
    void Next();

    // Indexed by channel slot, not by list position; starts all zero.
    std::array<int32_t, kChannelSlots> flags_{};
    int threshold_;
    int line_;
    int files_;
    // A position in the active channel list, not a slot number.
    int current_ = 0;
};

}  // namespace talvor::scope
