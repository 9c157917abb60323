/*
 * The Trigger Settings dialog edits the trigger type, threshold, digital line, files to save and a
 * trigger flag for each channel slot. Flags sit in a working array indexed by slot, while the
 * list, the Current field and Back/Next move over positions in the settings' active channel list.
 * SetCurrent clamps a position, shows it and rebuilds the list through FillList, which also sets
 * the count and the On/Off box. Channel buttons validate the focused field first. Channels...
 * opens the channel dialog, then clears flags of slots no longer active and keeps the same channel
 * current if it is still listed.
 */
#include "scope/gui/dialogs/trigger_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "rondel/text_format.h"
#include "scope/gui/scope_frame.h"

namespace talvor::scope {

using rondel::Format;

TriggerDialog::TriggerDialog(ScopeFrame& frame)
    : ScopeDialog(frame, kTriggerDialog, "Trigger Settings", "Trigger Dialog Overview", true) {
    const GeneralSettings& s = app_.settings();
    const Limits& l = app_.limits();
    threshold_ = s.trigger_threshold;
    line_ = s.trigger_digital_line;
    files_ = s.trigger_files_to_save;
    for (int n = 0; n < kChannelSlots; ++n) {
        // Inactive slots start with flag 0 even when the settings hold one, so accept stores 0 for
        // them.
        flags_[n] = s.channels.active[n] ? s.channels.trigger[n] : 0;
    }

    auto* grid = new QGridLayout(body());
    auto* types = new QGroupBox("Trigger type", body());
    auto* type_layout = new QVBoxLayout(types);
    const char* names[] = {"R&ecord continuously (no trigger)", "A&mplitude", "D&igital signal"};
    for (int t = 0; t < 3; ++t) {
        type_buttons[t] = new QRadioButton(names[t], types);
        type_layout->addWidget(type_buttons[t]);
        connect(type_buttons[t], &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    }
    // A negative highest line means there are no digital lines, and the digital type button is
    // then disabled.
    const bool digital = l.highest_digital_line >= 0;
    type_buttons[kTriggerDigitalSignal]->setEnabled(digital);
    int type = s.trigger_type;
    // For example, a stored type of 5, or type 2 with no digital lines, starts as no trigger.
    if (type < 0 || type > 2 || (type == kTriggerDigitalSignal && !digital)) type = kTriggerNone;
    type_buttons[type]->setChecked(true);
    grid->addWidget(types, 0, 0, 1, 2);

    threshold_edit = new QLineEdit(body());
    line_edit = new QLineEdit(body());
    files_edit = new QLineEdit(body());
    seconds = new QLabel(body());
    grid->addWidget(new QLabel("Threshold", body()), 1, 0);
    grid->addWidget(threshold_edit, 1, 1);
    grid->addWidget(new QLabel("Line", body()), 2, 0);
    grid->addWidget(line_edit, 2, 1);
    grid->addWidget(new QLabel("Save After Trigger, Files", body()), 3, 0);
    grid->addWidget(files_edit, 3, 1);
    grid->addWidget(new QLabel("Seconds", body()), 4, 0);
    grid->addWidget(seconds, 4, 1);

    auto* on = new QGroupBox("Trigger On Channels", body());
    auto* on_layout = new QGridLayout(on);
    current_edit = new QLineEdit(on);
    on_off = new QCheckBox("&On/Off", on);
    back = new QPushButton("&Back", on);
    next = new QPushButton("&Next", on);
    all_on = new QPushButton("&All On", on);
    all_off = new QPushButton("All Of&f", on);
    channels = new QPushButton("&Channels...", on);
    list = new QListWidget(on);
    count = new QLabel(on);
    on_layout->addWidget(new QLabel("Current", on), 0, 0);
    on_layout->addWidget(current_edit, 0, 1);
    on_layout->addWidget(on_off, 0, 2);
    on_layout->addWidget(back, 1, 0);
    on_layout->addWidget(next, 1, 1);
    on_layout->addWidget(all_on, 2, 0);
    on_layout->addWidget(all_off, 2, 1);
    on_layout->addWidget(channels, 2, 2);
    on_layout->addWidget(list, 3, 0, 1, 3);
    on_layout->addWidget(count, 4, 0, 1, 3);
    grid->addWidget(on, 0, 2, 5, 1);

    AddLongField(threshold_edit, &threshold_, 0, l.max_amplitude, "Trigger amplitude threshold");
    // With no digital lines the range is just 0..0.
    AddIntField(line_edit, &line_, 0, std::max(0, l.highest_digital_line),
                "Trigger digital signal line");
    AddIntField(files_edit, &files_, 1, 999, "Number of files to save",
                [this] { UpdateSeconds(); });
    // Current is a position in the active list, from 0 to count − 1; its callback re-clamps the
    // value and refreshes the list through SetCurrent.
    AddIntField(current_edit, &current_, 0, std::max(0, s.nchannels() - 1), "Current channel",
                [this] { SetCurrent(current_); });

    // Back and Next go through ValidateThenDo, so a bad value in the focused field stops the step.
    connect(back, &QPushButton::clicked, this, [this] { ValidateThenDo(&TriggerDialog::Back); });
    connect(next, &QPushButton::clicked, this, [this] { ValidateThenDo(&TriggerDialog::Next); });
    connect(all_on, &QPushButton::clicked, this, [this] {
        if (!ValidateFocused()) return;
        // Only slots in the active list are switched on; inactive slots keep 0.
        for (int32_t n : app_.settings().channels.list) flags_[n] = 1;
        FillList();
    });
    connect(all_off, &QPushButton::clicked, this, [this] {
        if (!ValidateFocused()) return;
        for (int32_t n : app_.settings().channels.list) flags_[n] = 0;
        FillList();
    });
    // Sets the flag of the current position's slot. The size check covers an empty list, where
    // current_ is 0 but there is no slot to mark.
    connect(on_off, &QCheckBox::clicked, this, [this](bool checked) {
        const auto& list_numbers = app_.settings().channels.list;
        if (current_ < static_cast<int>(list_numbers.size())) {
            flags_[list_numbers[current_]] = checked;
        }
        FillList();
    });
    // FillList sets the row with signals blocked, so this reacts only to the user; the equality
    // check avoids rebuilding for the same row.
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != current_) SetCurrent(row);
    });
    connect(channels, &QPushButton::clicked, this, [this] {
        if (!ValidateFocused()) return;
        // The channel dialog may reorder or shrink the list, so the current slot number is
        // remembered, or −1 when there is none. min keeps the index inside the list.
        const int keep = app_.settings().channels.list.empty()
                             ? -1
                             : app_.settings().channels.list[std::min<size_t>(
                                   current_, app_.settings().channels.list.size() - 1)];
        // The settings may change during this call, so everything below reads them again.
        frame_.ChannelDialog();
        const GeneralSettings& now = app_.settings();
        for (int n = 0; n < kChannelSlots; ++n) {
            if (!now.channels.active[n]) flags_[n] = 0;
        }
        SetFieldRange(current_edit, 0, std::max(0, now.nchannels() - 1));
        int index = 0;
        // For example, slot 5 at position 2 stays current at position 1 if slot 3 is removed; if
        // slot 5 itself is removed, position 0 becomes current.
        for (int i = 0; i < now.nchannels(); ++i) {
            if (now.channels.list[i] == keep) index = i;
        }
        SetCurrent(index);
    });
    UpdateEnabling();
    UpdateSeconds();
    // Besides setting position 0, this builds the list and the count for the first time.
    SetCurrent(0);
}

void TriggerDialog::UpdateEnabling() {
    if (threshold_edit == nullptr || line_edit == nullptr) return;  // still being built
    threshold_edit->setEnabled(type_buttons[kTriggerThreshold]->isChecked());
    line_edit->setEnabled(type_buttons[kTriggerDigitalSignal]->isChecked());
}

void TriggerDialog::UpdateSeconds() {
    const GeneralSettings& s = app_.settings();
    // A rate of zero or less is treated as 1 so the division below cannot be by zero.
    const double rate = s.sampling_rate > 0 ? s.sampling_rate : 1.0;
    // Seconds = files × buffers × points per buffer / rate, truncated. For example, 10 × 100 ×
    // 1000 / 50000 = 20.
    seconds->setText(
        QString::number(static_cast<long long>(double(files_) * s.blocks * s.ch_buf_pts / rate)));
}

void TriggerDialog::FillList() {
    const GeneralSettings& s = app_.settings();
    // Signals stay blocked while the list is cleared and refilled, so currentRowChanged cannot
    // call SetCurrent during the rebuild.
    QSignalBlocker block(list);
    list->clear();
    int on = 0;
    for (int i = 0; i < s.nchannels(); ++i) {
        const int n = s.channels.list[i];
        // Each row is the two-digit list position, two spaces and the slot's title, with "
        // TRIGGER" added when the slot is flagged.
        std::string line = Format("%02d  ", i) + s.channels.title[n];
        if (flags_[n]) {
            line += " TRIGGER";
            ++on;
        }
        list->addItem(QString::fromStdString(line));
    }
    list->setCurrentRow(current_);
    count->setText(QString::fromStdString(Format("%d of %d", on, s.nchannels())));
    // With no active channels current_ is 0 and the list is empty, so the box is left unchanged.
    if (current_ < s.nchannels()) on_off->setChecked(flags_[s.channels.list[current_]] != 0);
}

void TriggerDialog::SetCurrent(int index) {
    const int n = app_.settings().nchannels();
    // With no channels the position is 0. Otherwise it is clamped: with 8 channels, −1 becomes 0
    // and 9 becomes 7.
    current_ = n > 0 ? std::clamp(index, 0, n - 1) : 0;
    ShowValue(current_edit);
    FillList();
}

// Runs the given member function only when the focused field validates, and reports whether it
// ran.
bool TriggerDialog::ValidateThenDo(void (TriggerDialog::*step)()) {
    if (!ValidateFocused()) return false;
    (this->*step)();
    return true;
}

void TriggerDialog::Back() {
    const int n = app_.settings().nchannels();
    // Wraps from the first position to the last. With no channels, n − 1 is −1 and SetCurrent
    // clamps it to 0.
    SetCurrent(current_ == 0 ? n - 1 : current_ - 1);
}

void TriggerDialog::Next() {
    const int n = app_.settings().nchannels();
    // Wraps from the last position back to 0.
    SetCurrent(current_ >= n - 1 ? 0 : current_ + 1);
}

void TriggerDialog::accept() {
    // The same gate as the other dialogs: nothing is stored while OK is disabled or the focused
    // field is invalid.
    if (!ok_button()->isEnabled() || !ValidateFocused()) return;
    GeneralSettings& s = app_.settings();
    for (int t = 0; t < 3; ++t) {
        if (type_buttons[t]->isChecked()) s.trigger_type = t;
    }
    s.trigger_files_to_save = files_;
    s.trigger_threshold = threshold_;
    s.trigger_digital_line = line_;
    // Every slot is copied. Inactive slots are always 0 here, because they are cleared on load and
    // after Channels..., and All On only reaches listed slots.
    for (int n = 0; n < kChannelSlots; ++n) s.channels.trigger[n] = flags_[n];
    ScopeDialog::accept();
}

}  // namespace talvor::scope
