/*
 * Builds the three modal board dialogs, which edit working copies of ZELKAN board and general
 * settings and write them back only on OK. Each constructor copies the current values into
 * members, lays out widgets on body() and registers the edits with the ScopeDialog field helpers.
 * The helpers' callbacks keep linked values in step, such as jumper bits with rate, or sampling
 * rate with oversampling count. Each accept() re-checks the OK button and the focused field,
 * stores the values and calls ScopeDialog::accept to save the dialog place and close. It then asks
 * the app or the board library to recompute what depends on the change.
 */
#include "scope/gui/dialogs/board_dialogs.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <cmath>

#include "rondel/text_format.h"
#include "scope/gui/zelkan_scope_frame.h"
#include "zelkan.h"

namespace talvor::scope {

using rondel::Format;

namespace {

// Clamping ticks to at least 1 keeps a zero or negative count from dividing kTimebase by zero.
float RateForTicks(int ticks) {
    return ZelkanScopeApp::kTimebase / static_cast<float>(std::max(1, ticks));
}

}  // namespace

// ---- Hardware ----

HardwareDialog::HardwareDialog(ZelkanScopeFrame& frame)
    : ScopeDialog(frame, kHardwareDialog, "Hardware", "Hardware Dialog Overview", true),
      zelkan_(frame.zelkan()) {
    port_ = zelkan_.board().talvor_baseio;
    jp60_ = zelkan_.board().jp60_setting;
    // The timing tick count is always the jumper value plus 2, so jumper 0 means 2 ticks.
    rate_ = RateForTicks(jp60_ + 2);
    auto* grid = new QGridLayout(body());
    port_edit = new QLineEdit(body());
    rate_edit = new QLineEdit(body());
    ticks_label = new QLabel(body());
    grid->addWidget(new QLabel("BaseIO", body()), 0, 0);
    grid->addWidget(port_edit, 0, 1, 1, 5);
    grid->addWidget(new QLabel("JP60", body()), 1, 0);
    // Bit b goes to row 2 + b / 6 and column b % 6, giving two rows of six. Bit 7, for example,
    // lands at row 3, column 1. Any click rebuilds the jumper and rate from all twelve boxes.
    for (int b = 0; b < 12; ++b) {
        bits[b] = new QCheckBox(QString::number(b), body());
        grid->addWidget(bits[b], 2 + b / 6, b % 6);
        connect(bits[b], &QCheckBox::clicked, this, [this] { FromBits(); });
    }
    grid->addWidget(ticks_label, 4, 0, 1, 6);
    grid->addWidget(new QLabel("Max Aggregate Rate", body()), 5, 0, 1, 2);
    grid->addWidget(rate_edit, 5, 2, 1, 4);
    AddHexField(port_edit, &port_, 0, 0xFFFF, "BaseIO address");
    // This check only demands a positive number. The low and high rate limits are enforced later
    // in accept(). On bad text, ShowJumper puts back the last good rate_.
    AddCustomField(rate_edit, [this] {
        char* end = nullptr;
        const std::string text = rate_edit->text().trimmed().toStdString();
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !(v > 0)) {
            app_.ui().Message(Format("Max Aggregate Rate must be a float between %f and %f",
                                     double(kLowestRate), double(kHighestRate)));
            ShowJumper();
            rate_edit->setFocus();
            return false;
        }
        rate_ = static_cast<float>(v);
        FromRate();
        return true;
    });
    ShowJumper();
}

void HardwareDialog::ShowJumper() {
    // The checkboxes, tick label and rate text are all drawn from jp60_ and rate_, so they must be
    // set before this runs.
    for (int b = 0; b < 12; ++b) bits[b]->setChecked((jp60_ >> b) & 1);
    ticks_label->setText(QString("Timing ticks %1").arg(jp60_ + 2));
    rate_edit->setText(QString::asprintf("%.2f", double(rate_)));
}

void HardwareDialog::FromBits() {
    jp60_ = 0;
    // The jumper is rebuilt as a 12-bit value, so it stays between 0 and 4095.
    for (int b = 0; b < 12; ++b) jp60_ |= bits[b]->isChecked() ? 1 << b : 0;
    rate_ = RateForTicks(jp60_ + 2);
    ShowJumper();
}

void HardwareDialog::FromRate() {
    const float wanted = std::max(rate_, kLowestRate);
    // Requests below kLowestRate are raised to it. ticks is the truncated quotient, so the true
    // best count is ticks or ticks + 1.
    int ticks = std::max(1, static_cast<int>(ZelkanScopeApp::kTimebase / wanted));
    // The rate at ticks + 1 is the lower of the two. On an equal distance, the larger tick count
    // wins.
    if (std::fabs(RateForTicks(ticks + 1) - wanted) <= std::fabs(RateForTicks(ticks) - wanted)) {
        ++ticks;
    }
    jp60_ = std::clamp(ticks - 2, 0, 4095);
    // Within the range, rate_ snaps to the exact rate of the chosen ticks. Above kHighestRate, the
    // request is kept as typed, so accept() still refuses it instead of the clamped jumper hiding
    // it.
    rate_ = wanted < kHighestRate + 0.01f ? RateForTicks(jp60_ + 2) : wanted;
    // This updates the bits and label but leaves rate_edit's text alone.
    for (int b = 0; b < 12; ++b) bits[b]->setChecked((jp60_ >> b) & 1);
    ticks_label->setText(QString("Timing ticks %1").arg(jp60_ + 2));
}

void HardwareDialog::accept() {
    if (!ok_button()->isEnabled() || !ValidateFocused()) return;
    // The 0.01 margin lets the snapped float rates at either end pass.
    if (rate_ < kLowestRate - 0.01f || rate_ > kHighestRate + 0.01f) {
        app_.ui().Message(Format("Max Agg Rate must be between %6.2f and %6.2f",
                                 double(kLowestRate), double(kHighestRate)));
        return;
    }
    ZelkanSettings& b = zelkan_.board();
    const bool jumper_changed = jp60_ != b.jp60_setting;
    b.talvor_baseio = port_;
    b.jp60_setting = jp60_;
    ScopeDialog::accept();
    // The board is only told about a new tick count when the jumper differs from the stored
    // setting. A count the library reports back differently is shown as an error, but it is still
    // kept in the settings.
    if (jumper_changed) {
        int32_t reported = 0;
        ZELKAN_NTimingTicks(jp60_ + 2, &reported);
        if (reported != jp60_ + 2) {
            app_.set_message(Format("Timing ticks = %d\n", reported));
            app_.ShowError();
        }
        zelkan_.ComputeRateLimits();
    }
}

// ---- Channels ----

ChannelDialog::ChannelDialog(ZelkanScopeFrame& frame)
    : ScopeDialog(frame, kChannelDialog, "Channels", "Channel Dialog Overview", true),
      zelkan_(frame.zelkan()) {
    const ChannelTables& c = app_.settings().channels;
    // The dialog edits these copies, so Cancel leaves the stored channel tables unchanged.
    active_ = c.active;
    titles_ = c.title;
    auto* grid = new QGridLayout(body());
    current_edit = new QLineEdit(body());
    active = new QCheckBox("Active", body());
    title_edit = new QLineEdit(body());
    title_edit->setMaxLength(static_cast<int>(kMaxTitleLength));
    auto* previous = new QPushButton("&Previous", body());
    auto* next = new QPushButton("&Next", body());
    auto* all = new QPushButton("&All", body());
    auto* none = new QPushButton("N&one", body());
    list = new QListWidget(body());
    count = new QLabel(body());
    rate = new QLabel(body());
    grid->addWidget(new QLabel("Channel", body()), 0, 0);
    grid->addWidget(current_edit, 0, 1);
    grid->addWidget(active, 0, 2);
    grid->addWidget(new QLabel("Title", body()), 1, 0);
    grid->addWidget(title_edit, 1, 1, 1, 2);
    grid->addWidget(previous, 2, 0);
    grid->addWidget(next, 2, 1);
    grid->addWidget(all, 3, 0);
    grid->addWidget(none, 3, 1);
    grid->addWidget(list, 0, 3, 5, 1);
    grid->addWidget(count, 4, 0);
    grid->addWidget(rate, 4, 1, 1, 2);
    // Typing a channel number is checked against 0..kChannelSlots - 1 and then moves the dialog to
    // that channel.
    AddIntField(current_edit, &current_, 0, kChannelSlots - 1, "Current channel",
                [this] { SetCurrent(current_); });
    connect(title_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // A title change is stored at once, cut to kMaxTitleLength, and the list is redrawn.
        titles_[current_] = text.toStdString().substr(0, kMaxTitleLength);
        Refresh();
    });
    connect(active, &QCheckBox::clicked, this, [this](bool on) {
        active_[current_] = on;
        Refresh();
    });
    connect(previous, &QPushButton::clicked, this, [this] {
        // The focused field is validated first, so a pending channel number is taken or refused
        // before stepping. Stepping wraps at both ends.
        if (ValidateFocused()) SetCurrent(current_ == 0 ? kChannelSlots - 1 : current_ - 1);
    });
    connect(next, &QPushButton::clicked, this, [this] {
        if (ValidateFocused()) SetCurrent(current_ == kChannelSlots - 1 ? 0 : current_ + 1);
    });
    connect(all, &QPushButton::clicked, this, [this] {
        active_.fill(1);
        Refresh();
    });
    connect(none, &QPushButton::clicked, this, [this] {
        active_.fill(0);
        Refresh();
    });
    // Each list item carries its channel number in Qt::UserRole, because the list only holds
    // active channels and row numbers don't match slots.
    connect(list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { SetCurrent(item->data(Qt::UserRole).toInt()); });
    // The dialog opens on the first channel of the current list, or on 0 if the list is empty.
    SetCurrent(c.list.empty() ? 0 : c.list[0]);
}

int ChannelDialog::ActiveCount() const {
    int n = 0;
    for (int32_t a : active_) n += a != 0;
    return n;
}

void ChannelDialog::SetCurrent(int number) {
    current_ = std::clamp(number, 0, kChannelSlots - 1);
    ShowValue(current_edit);
    Refresh();
}

void ChannelDialog::Refresh() {
    active->setChecked(active_[current_] != 0);
    // The title text is only rewritten when it differs. Refresh also runs on every title
    // keystroke, and rewriting identical text there would reset the cursor.
    if (title_edit->text().toStdString() != titles_[current_]) {
        title_edit->setText(QString::fromStdString(titles_[current_]));
    }
    // The title can only be edited for an active channel.
    title_edit->setEnabled(active_[current_] != 0);
    list->clear();
    for (int n = 0; n < kChannelSlots; ++n) {
        if (!active_[n]) continue;
        auto* item =
            new QListWidgetItem(QString::fromStdString(Format("%02d  ", n) + titles_[n]), list);
        item->setData(Qt::UserRole, n);
    }
    const int n = ActiveCount();
    count->setText(QString("%1 active").arg(n));
    float sps = 0;
    // The rate shown is what the board library computes for this many active channels at the
    // stored oversampling count. It stays 0 when no channel is active.
    if (n > 0) ZELKAN_NCountToSps(n, zelkan_.board().ncount, &sps);
    rate->setText(QString::fromStdString(Format("%6.2f", double(sps))));
}

void ChannelDialog::accept() {
    if (!ok_button()->isEnabled() || !ValidateFocused()) return;
    // At least one channel must stay active. The dialog stays open so this can be corrected.
    if (ActiveCount() == 0) {
        app_.set_message("Must select at least 1 active channel");
        app_.ShowError();
        return;
    }
    GeneralSettings& s = app_.settings();
    const int old_count = s.nchannels();
    const int old_ntraces = s.display_ntraces;
    s.channels.active = active_;
    s.channels.title = titles_;
    app_.BuildChannelList();
    // BuildChannelList derives the channel count from the new active flags. A count different from
    // ActiveCount is reported, but the dialog still closes.
    if (s.nchannels() != ActiveCount()) {
        app_.set_message("Error in number of active channels");
        app_.ShowError();
    }
    if (s.nchannels() > old_count) app_.data_valid = false;
    // A changed channel count marks the data invalid and resizes buffers and rate limits. If only
    // display_ntraces changed during BuildChannelList, the sizes alone are recomputed.
    if (s.nchannels() != old_count) {
        app_.data_valid = false;
        app_.RecomputeSizes();
        zelkan_.ComputeRateLimits();
    } else if (s.display_ntraces != old_ntraces) {
        app_.RecomputeSizes();
    }
    ScopeDialog::accept();
}

// ---- Acquisition ----

AcquireDialog::AcquireDialog(ZelkanScopeFrame& frame)
    : ScopeDialog(frame, kAcquisitionDialog, "Acquisition", "Acquire Dialog Overview", true),
      zelkan_(frame.zelkan()) {
    const ZelkanSettings& b = zelkan_.board();
    const GeneralSettings& s = app_.settings();
    coeff_ = b.filter_coeff;
    scale_ = b.filter_scale;
    rate_ = s.sampling_rate;
    ncount_ = b.ncount;
    auto* form = new QFormLayout(body());
    system_status = new QCheckBox("SystemStatus", body());
    normalize = new QCheckBox("Normalize", body());
    overflow = new QCheckBox("Overflow", body());
    coeff_edit = new QLineEdit(body());
    scale_edit = new QLineEdit(body());
    rate_edit = new QLineEdit(body());
    ncount_edit = new QLineEdit(body());
    channels = new QLabel(QString::number(s.nchannels()), body());
    system_status->setChecked(s.system_status != 0);
    normalize->setChecked(b.normalize != 0);
    overflow->setChecked(b.overflow != 0);
    // Overflow can only be changed while SystemStatus is checked, and the connect below keeps it
    // that way.
    overflow->setEnabled(system_status->isChecked());
    form->addRow(system_status);
    form->addRow(overflow);
    form->addRow(normalize);
    form->addRow("Coefficient", coeff_edit);
    form->addRow("Scale", scale_edit);
    form->addRow("Samples/second", rate_edit);
    form->addRow("Oversampling count", ncount_edit);
    form->addRow("Channels", channels);
    connect(system_status, &QCheckBox::toggled, overflow, &QCheckBox::setEnabled);
    // The channel count is taken once, at least 1, and captured by the rate and oversampling
    // callbacks.
    const int n = std::max(1, s.nchannels());
    AddFloatField(coeff_edit, &coeff_, 0.0f, 1.0f, "Coefficient", [this] {
        if (normalize->isChecked()) {
            // With Normalize on, a new coefficient makes the board library work out the matching
            // scale.
            ZELKAN_NormalizeScale(coeff_, &scale_);
            ShowValue(scale_edit);
        }
    });
    AddFloatField(scale_edit, &scale_, 0.0f, 1.0f, "Scale", [this] {
        if (normalize->isChecked()) {
            // Example: with Normalize on, a scale of 0.25 sets the coefficient to 0.75.
            coeff_ = 1.0f - scale_;
            ShowValue(coeff_edit);
        }
    });
    AddFloatField(rate_edit, &rate_, zelkan_.min_sampling_rate(), zelkan_.max_sampling_rate(),
                  "Samples/second", [this, n] {
                      // The rate goes to an oversampling count and back, so the field ends up
                      // showing a rate the board can produce.
                      ZELKAN_SpsToNCount(n, rate_, &ncount_);
                      ZELKAN_NCountToSps(n, ncount_, &rate_);
                      ShowValue(ncount_edit);
                      ShowValue(rate_edit);
                  });
    AddIntField(ncount_edit, &ncount_, 0, 999, "Oversampling count", [this, n] {
        ZELKAN_NCountToSps(n, ncount_, &rate_);
        ShowValue(rate_edit);
    });
    // Turning Normalize on re-derives the scale from the current coefficient. Turning it off
    // leaves both values as they are.
    connect(normalize, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) return;
        ZELKAN_NormalizeScale(coeff_, &scale_);
        ShowValue(scale_edit);
    });
}

void AcquireDialog::accept() {
    if (!ok_button()->isEnabled() || !ValidateFocused()) return;
    ZelkanSettings& b = zelkan_.board();
    GeneralSettings& s = app_.settings();
    b.ncount = ncount_;
    // The stored sampling rate is recomputed from the oversampling count, not copied from rate_.
    ZELKAN_NCountToSps(std::max(1, s.nchannels()), ncount_, &s.sampling_rate);
    b.normalize = normalize->isChecked();
    b.filter_coeff = coeff_;
    b.filter_scale = scale_;
    s.system_status = system_status->isChecked();
    b.overflow = overflow->isChecked();
    ScopeDialog::accept();
}

}  // namespace talvor::scope
