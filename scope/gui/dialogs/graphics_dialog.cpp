/*
 * Builds the Graphics Settings dialog. The constructor copies the display settings into private
 * working values and lays out four edit fields, three information labels, two check boxes and four
 * colour buttons. It then registers the edit fields with the base, so each one is validated into
 * its working value when it loses the focus. Change callbacks keep dependent parts in step: a new
 * shift or first sample refreshes the labels, and a new trace count narrows the First Trace range.
 * accept writes the working values back only after the focused field validates; OK is not tied to
 * the Interactive rule here.
 */
#include "scope/gui/dialogs/graphics_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "scope/display/trace_layout.h"
#include "scope/gui/plot_widget.h"
#include "scope/gui/scope_frame.h"

namespace talvor::scope {

GraphicsDialog::GraphicsDialog(ScopeFrame& frame)
    : ScopeDialog(frame, kGraphicsDialog, "Graphics Settings", "Display Dialog Overview", false) {
    // The fields edit these working copies, and the settings change only in accept, so Cancel
    // leaves the settings as they were.
    const GeneralSettings& s = app_.settings();
    shift_ = s.display_shift;
    ntraces_ = s.display_ntraces;
    first_sample_ = s.display_first_sample;
    first_trace_ = s.display_first_trace;
    // The plot width is read once here; both the "Last is" label and the First Sample upper limit
    // use this snapshot.
    plot_width_ = frame.plot().plot_width();

    auto* grid = new QGridLayout(body());
    shift_edit = new QLineEdit(body());
    display_edit = new QLineEdit(body());
    first_sample_edit = new QLineEdit(body());
    first_trace_edit = new QLineEdit(body());
    bits_label = new QLabel(body());
    scan_label = new QLabel(body());
    last_label = new QLabel(body());
    grid->addWidget(new QLabel("Shift by", body()), 0, 0);
    grid->addWidget(shift_edit, 0, 1);
    grid->addWidget(bits_label, 0, 2);
    grid->addWidget(new QLabel("Display", body()), 1, 0);
    grid->addWidget(display_edit, 1, 1);
    grid->addWidget(scan_label, 1, 2);
    grid->addWidget(new QLabel("First Sample", body()), 2, 0);
    grid->addWidget(first_sample_edit, 2, 1);
    grid->addWidget(last_label, 2, 2);
    grid->addWidget(new QLabel("First Trace", body()), 3, 0);
    grid->addWidget(first_trace_edit, 3, 1);
    clipping = new QCheckBox("Clipping", body());
    auto_dc = new QCheckBox("Auto DC Offset", body());
    clipping->setChecked(s.display_clipping != 0);
    auto_dc->setChecked(s.display_auto_dc != 0);
    grid->addWidget(clipping, 4, 0);
    grid->addWidget(auto_dc, 4, 1);
    auto* colour_box = new QGroupBox("Colors", body());
    auto* colour_layout = new QVBoxLayout(colour_box);
    const char* names[] = {"Monochrome", "Green", "Blue", "Brown"};
    for (int c = 0; c < 4; ++c) {
        colors[c] = new QRadioButton(names[c], colour_box);
        colour_layout->addWidget(colors[c]);
    }
    // A stored colour below 0 or above 3 falls back to kGreen, so exactly one button starts
    // checked.
    colors[s.display_color >= 0 && s.display_color < 4 ? s.display_color : kGreen]->setChecked(
        true);
    grid->addWidget(colour_box, 0, 3, 5, 1);

    const int n = s.nchannels();
    // The shift ends at data bits minus one, so the "Plot N Bits" label never falls below 1.
    AddIntField(shift_edit, &shift_, app_.limits().min_nbits, app_.data_bits() - 1, "Shift by",
                [this] { UpdateTexts(); });
    // The limit is at least 1 even with no channels. After a new count, first trace is pulled down
    // so first trace plus count stays within n. For example, with n = 8, first trace 6 and display
    // set to 4, first trace becomes 4, its range becomes 0..4, and the field is redrawn.
    AddIntField(display_edit, &ntraces_, 1, std::max(1, n), "Number to display", [this, n] {
        if (first_trace_ > n - ntraces_) first_trace_ = std::max(0, n - ntraces_);
        SetFieldRange(first_trace_edit, 0, std::max(0, n - ntraces_));
        ShowValue(first_trace_edit);
    });
    AddIntField(first_sample_edit, &first_sample_, 0,
                LastFirstSample(app_.trace_points(), plot_width_), "First sample",
                [this] { UpdateTexts(); });
    // The starting range uses the stored trace count; the Display callback adjusts it later.
    AddIntField(first_trace_edit, &first_trace_, 0, std::max(0, n - ntraces_), "First trace");
    // Callbacks run only after a value is taken, so the labels are filled once here.
    UpdateTexts();
}

// The labels come from the working values. For example, 16 data bits shifted by 4 show "Plot 12
// Bits", and first sample 100 with width 500 shows "Last is 600".
void GraphicsDialog::UpdateTexts() {
    bits_label->setText(QString("Plot %1 Bits").arg(app_.data_bits() - shift_));
    scan_label->setText(QString("Scan %1 Traces").arg(app_.settings().nchannels()));
    last_label->setText(QString("Last is %1").arg(first_sample_ + plot_width_));
}

void GraphicsDialog::accept() {
    // A value typed into the focused field is taken only when the field loses the focus, so it is
    // validated here first; an invalid value keeps the dialog open and changes nothing.
    if (!ValidateFocused()) return;
    GeneralSettings& s = app_.settings();
    s.display_shift = shift_;
    s.display_ntraces = ntraces_;
    s.display_first_sample = first_sample_;
    s.display_first_trace = first_trace_;
    s.display_clipping = clipping->isChecked();
    s.display_auto_dc = auto_dc->isChecked();
    // Radio buttons sharing one group box exclude each other, so at most one sets the colour; if
    // none is checked, the old colour stays.
    for (int c = 0; c < 4; ++c) {
        if (colors[c]->isChecked()) s.display_color = c;
    }
    // The base closes the dialog only after every setting has been written.
    ScopeDialog::accept();
}

}  // namespace talvor::scope
