#pragma once
// Output Parameters: where the data files go, how they are named and how
// big they are.

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "scope/gui/dialogs/dialog_base.h"

namespace talvor::scope {

class OutputDialog : public ScopeDialog {
    Q_OBJECT
  public:
    explicit OutputDialog(ScopeFrame& frame);
    void accept() override;

    QLineEdit* blocks_edit = nullptr;
    QLineEdit* points_edit = nullptr;
    QLineEdit* directory_edit = nullptr;
    QLineEdit* start_edit = nullptr;
    QRadioButton* mode_buttons[4] = {};
    QLabel* file_size = nullptr;

  private:
    void UpdateSize();
    void UpdateEnabling();
    int blocks_;
    int points_;
    int start_;
    QString directory_;
};

}  // namespace talvor::scope
