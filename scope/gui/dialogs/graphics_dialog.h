/*
 * Declares the Graphics Settings dialog on ScopeDialog. It holds public widget pointers filled in
 * by the constructor, and private int working values that the base's fields write into when
 * validated. Only accept copies these values into the settings.
 */
#pragma once
// Graphics Settings: amplitude, which traces and samples show, clipping,
// automatic DC offset and colours.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "scope/gui/dialogs/dialog_base.h"

namespace talvor::scope {

class GraphicsDialog : public ScopeDialog {
    Q_OBJECT
  public:
    explicit GraphicsDialog(ScopeFrame& frame);
    void accept() override;

    QLineEdit* shift_edit = nullptr;
    QLineEdit* display_edit = nullptr;
    QLineEdit* first_sample_edit = nullptr;
    QLineEdit* first_trace_edit = nullptr;
    QLabel* bits_label = nullptr;
    QLabel* scan_label = nullptr;
    QLabel* last_label = nullptr;
    QCheckBox* clipping = nullptr;
    QCheckBox* auto_dc = nullptr;
    // Indexed by colour number; the checked index is what accept stores as display_color.
    QRadioButton* colors[4] = {};

  private:
    void UpdateTexts();
    int shift_;
    int ntraces_;
    int first_sample_;
    int first_trace_;
    // Captured at construction and not edited by any field.
    int plot_width_;
};

}  // namespace talvor::scope
