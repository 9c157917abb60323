/*
 * Builds the Output Parameters dialog. It copies buffer count, points per buffer, sequence start
 * and directory into working values, and shows them in edit fields beside four file-mode buttons
 * and a computed file-size label. The fields are registered with the base for validation when they
 * lose the focus. Changing buffers or points recomputes the size, and the mode buttons enable
 * Start num only for sequential naming. The directory has its own check that the folder exists. OK
 * follows the Interactive rule, and accept writes the values only when OK is enabled and the
 * focused field validates.
 */
#include "scope/gui/dialogs/output_dialog.h"

#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "scope/gui/scope_frame.h"

namespace talvor::scope {

OutputDialog::OutputDialog(ScopeFrame& frame)
    : ScopeDialog(frame, kOutputDialog, "Output Parameters", "Output File Dialog Overview", true) {
    const GeneralSettings& s = app_.settings();
    blocks_ = s.blocks;
    points_ = s.ch_buf_pts;
    // The settings hold the start as an unsigned 32-bit value; the field then limits it to
    // 0..65535.
    start_ = static_cast<int>(s.output_seq_start);
    directory_ = QString::fromStdString(s.output_directory);

    auto* form = new QFormLayout(body());
    blocks_edit = new QLineEdit(body());
    points_edit = new QLineEdit(body());
    directory_edit = new QLineEdit(directory_, body());
    start_edit = new QLineEdit(body());
    file_size = new QLabel(body());
    form->addRow("Buffers per file", blocks_edit);
    form->addRow("Trace pts/buffer", points_edit);
    form->addRow("Dir", directory_edit);
    auto* modes = new QGroupBox("Output files", body());
    auto* mode_layout = new QVBoxLayout(modes);
    const char* names[] = {"&None", "&One", "&Sequential", "&Time based"};
    for (int m = 0; m < 4; ++m) {
        mode_buttons[m] = new QRadioButton(names[m], modes);
        mode_layout->addWidget(mode_buttons[m]);
        // toggled fires both for the button turning off and for the one turning on, so the
        // enabling is recomputed on every mode change.
        connect(mode_buttons[m], &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    }
    const int mode = s.output_file_mode >= 0 && s.output_file_mode < 4 ? s.output_file_mode : 0;
    // A stored mode outside 0..3 falls back to None. Checking the button emits toggled, which
    // already runs UpdateEnabling.
    mode_buttons[mode]->setChecked(true);
    form->addRow(modes);
    form->addRow("Start num", start_edit);
    form->addRow("File size (bytes):", file_size);

    // The fields accept 0 for buffers and points, but accept keeps a zero out of the settings.
    AddIntField(blocks_edit, &blocks_, 0, 999, "Blocks per file", [this] { UpdateSize(); });
    AddIntField(points_edit, &points_, 0, 9999, "Samples per trace", [this] { UpdateSize(); });
    AddIntField(start_edit, &start_, 0, 65535, "Starting sequential file");
    // An existing folder is copied into directory_. Otherwise the message is shown, the last good
    // directory is put back and the focus is returned, and false stops the step that asked for
    // validation. A relative path is resolved against the current working directory.
    AddCustomField(directory_edit, [this] {
        if (QDir(directory_edit->text()).exists()) {
            directory_ = directory_edit->text();
            return true;
        }
        app_.ui().Message("Working directory must already exist");
        directory_edit->setText(directory_);
        directory_edit->setFocus();
        return false;
    });
    // When the limits fix the buffer size, the points field is shown but cannot be edited.
    points_edit->setReadOnly(app_.limits().fixed_buffer_size);
    // Callbacks run only after a value is taken, so Start num's state and the size label are set
    // once here.
    UpdateEnabling();
    UpdateSize();
}

void OutputDialog::UpdateSize() {
    // The size is channels × points × buffers × bytes per sample; for example, 8 × 1000 × 100 × 2
    // = 1,600,000. Starting from int64_t makes the whole product 64-bit, so large values do not
    // wrap.
    const int64_t bytes =
        int64_t{app_.settings().nchannels()} * points_ * blocks_ * app_.limits().bytes_per_sample;
    file_size->setText(QString::number(bytes));
}

void OutputDialog::UpdateEnabling() {
    if (start_edit == nullptr) return;  // still being built
    start_edit->setEnabled(mode_buttons[kOutputSequential]->isChecked());
}

void OutputDialog::accept() {
    // accept returns with no change while OK is disabled, however it was reached.
    if (!ok_button()->isEnabled() || !ValidateFocused()) return;
    GeneralSettings& s = app_.settings();
    // Fields read as numbers the settings cannot hold are kept out.
    if (blocks_ > 0) s.blocks = blocks_;
    if (points_ > 0) s.ch_buf_pts = points_;
    s.output_seq_start = static_cast<uint32_t>(start_);
    s.output_directory = directory_.toStdString();
    // The buttons share one group box and exclude each other, so one mode is stored; if none is
    // checked, the old mode stays.
    for (int m = 0; m < 4; ++m) {
        if (mode_buttons[m]->isChecked()) s.output_file_mode = m;
    }
    ScopeDialog::accept();
}

}  // namespace talvor::scope
