/*
 * Builds the scope's main window and routes its menu commands, keys and scroll-bar actions to the
 * application's settings, the plot widget and the acquisition cycle. The constructor lays out the
 * plot with two scroll bars and a hidden measurements panel, and creates the spectrum window. It
 * registers each menu action in actions_ under its Command id and wires the app's repaint and
 * close hooks back into this window. The cycle is built with this window as its CycleHost, so it
 * gets the timer, DrawNewData and UpdateTitle; each timer tick calls the cycle's Tick. View
 * choices live in views_ and change only through SetViews, panel refreshes are throttled in
 * RefreshViews, and zoom and scroll handlers write the first sample and first trace into the
 * settings before resyncing the bars and repainting.
 */
#include "scope/gui/scope_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "rondel/text_format.h"
#include "scope/gui/dialogs/about_dialog.h"
#include "scope/gui/dialogs/graphics_dialog.h"
#include "scope/gui/dialogs/help_dialogs.h"
#include "scope/gui/dialogs/output_dialog.h"
#include "scope/gui/dialogs/trigger_dialog.h"
#include "scope/gui/measurements_panel.h"
#include "scope/gui/plot_widget.h"
#include "scope/gui/spectrum_window.h"

namespace talvor::scope {

// cycle_ is created in the initializer list, before any widget or menu action exists, so the timer
// connection and command slots below can rely on it.
ScopeFrame::ScopeFrame(ScopeApp& app)
    : app_(app), cycle_(std::make_unique<AcquisitionCycle>(app, *this)) {
    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The plot sits at row 0, column 0, with the vertical bar to its right and the horizontal bar
    // below it; the column 0 stretch set further down makes only the plot grow with the window.
    plot_ = new PlotWidget(app_, central);
    hbar_ = new QScrollBar(Qt::Horizontal, central);
    vbar_ = new QScrollBar(Qt::Vertical, central);
    grid->addWidget(plot_, 0, 0);
    grid->addWidget(vbar_, 0, 1);
    grid->addWidget(hbar_, 1, 0);
    // Hidden unless asked for, so the plain window keeps its layout.
    measurements_ = new MeasurementsPanel(app_, *plot_, central);
    measurements_->hide();
    // The panel spans both grid rows in column 2, so when shown it stands beside the plot and its
    // vertical bar.
    grid->addWidget(measurements_, 0, 2, 2, 1);
    grid->setColumnStretch(0, 1);
    spectrum_ = new SpectrumWindow(app_, this);
    // Closing the spectrum window by its own frame clears the spectrum choice through SetViews, so
    // the check mark and the saved options match what is on screen. A copy of views_ is edited
    // because SetViews compares old and new values.
    spectrum_->closed = [this] {
        ViewOptions v = views_;
        v.views.spectrum = false;
        SetViews(v, true);
    };
    setCentralWidget(central);
    // Without focus the bars never take key presses, so arrows and page keys reach this window's
    // keyPressEvent.
    hbar_->setFocusPolicy(Qt::NoFocus);
    vbar_->setFocusPolicy(Qt::NoFocus);
    // actionTriggered passes QAbstractSlider action codes; the scroll handlers compute and clamp
    // the new position themselves.
    connect(hbar_, &QScrollBar::actionTriggered, this, [this](int a) { ScrollHorizontal(a); });
    connect(vbar_, &QScrollBar::actionTriggered, this, [this](int a) { ScrollVertical(a); });
    // Tracking the thumb changes nothing; its release moves the view.
    hbar_->setTracking(false);
    vbar_->setTracking(false);
    // With tracking off, dragging does nothing until release, which is reported as kThumbRelease
    // so ScrolledPosition reads the bar's sliderPosition.
    connect(hbar_, &QScrollBar::sliderReleased, this, [this] { ScrollHorizontal(kThumbRelease); });
    connect(vbar_, &QScrollBar::sliderReleased, this, [this] { ScrollVertical(kThumbRelease); });
    setFocusPolicy(Qt::StrongFocus);

    QMenu* program = menuBar()->addMenu("&Program");
    // AddAction stores each action under its id; UpdateActions and SetViews later index actions_
    // by these ids, so every id they touch must be added in this constructor.
    AddAction(program, kRun, "&Run", QKeySequence("Ctrl+R"), "Acquire data", &ScopeFrame::Run);
    AddAction(program, kStop, "&Stop", QKeySequence("Ctrl+S"), "Stop acquiring", &ScopeFrame::Stop);
    program->addSeparator();
    AddAction(program, kExit, "E&xit", QKeySequence("Ctrl+Q"), "End program",
              &ScopeFrame::ExitCommand);
    QMenu* options = menuBar()->addMenu("&Options");
    AddAction(options, kReadIni, "R&ead from ini file...", QKeySequence("Ctrl+E"),
              "Set option values by reading them from an INI file", &ScopeFrame::ReadSettings);
    AddAction(options, kWriteIni, "&Write to ini file...", QKeySequence("Ctrl+W"),
              "Save option values by writing them to an INI file", &ScopeFrame::WriteSettings);
    options->addSeparator();
    AddAction(options, kHardware, "&Hardware...", QKeySequence("Ctrl+H"),
              "Set hardware baseio and timing jumper", &ScopeFrame::HardwareDialog);
    AddAction(options, kChannel, "&Channel...", QKeySequence("Ctrl+C"), "Select channels to scan",
              &ScopeFrame::ChannelDialog);
    AddAction(options, kAcquisition, "&Acquisition...", QKeySequence("Ctrl+A"),
              "Set sample rate, filter, DSP options", &ScopeFrame::AcquireDialog);
    AddAction(options, kTrigger, "&Trigger...", QKeySequence("Ctrl+T"),
              "Set threshold and save amount for amplitude trigger", &ScopeFrame::TriggerDialog);
    AddAction(options, kOutput, "&Output...", QKeySequence("Ctrl+O"),
              "Set output data file location and names", &ScopeFrame::OutputDialog);
    AddAction(options, kDisplay, "&Display...", QKeySequence("Ctrl+D"),
              "Set display colors and number of traces", &ScopeFrame::DisplayDialog);
    options->addSeparator();
    AddAction(options, kClipping, "C&lipping", QKeySequence("Ctrl+L"),
              "Set whether traces clip or can overlap", &ScopeFrame::ToggleClipping)
        ->setCheckable(true);
    AddAction(options, kAutoDc, "A&uto DC offset", QKeySequence("Ctrl+U"),
              "Determine new DC offset for each buffer", &ScopeFrame::ToggleAutoDc)
        ->setCheckable(true);
    options->addSeparator();
    AddAction(options, kUpdateDc, "Update DC o&ffset", QKeySequence("Ctrl+F"),
              "Determine current DC offset for next buffer", &ScopeFrame::UpdateDcOffset);
    QMenu* view = menuBar()->addMenu("&View");
    AddAction(view, kStatusBar, "Status &Bar", QKeySequence("Ctrl+B"),
              "Show or hide the status bar", &ScopeFrame::ToggleStatusBar)
        ->setCheckable(true);
    AddAction(view, kPlotTraces, "&Plot traces", QKeySequence("Ctrl+P"),
              "Set whether traces display or not", &ScopeFrame::TogglePlot)
        ->setCheckable(true);
    view->addSeparator();
    // Makes a slot that flips one ViewChoice member, through a pointer to member, on a copy of
    // views_ and applies it with remember set, so the choice is saved.
    const auto toggle = [this](bool ViewChoice::*member) {
        return [this, member] {
            ViewOptions v = views_;
            v.views.*member = !(v.views.*member);
            SetViews(v, true);
        };
    };
    AddViewAction(view, kAxes, "&Axes and grid", QKeySequence("Ctrl+G"),
                  "Show a time axis, amplitude ticks and grid lines", toggle(&ViewChoice::axes));
    AddViewAction(view, kMeasurements, "&Measurements", QKeySequence("Ctrl+M"),
                  "Show min, max, mean, RMS, peak-to-peak and frequency of the visible traces",
                  toggle(&ViewChoice::measurements));
    AddViewAction(view, kSpectrum, "Spec&trum", QKeySequence("Ctrl+K"),
                  "Show the magnitude spectrum of a chosen trace", toggle(&ViewChoice::spectrum));
    AddViewAction(view, kCursors, "C&ursors", QKeySequence("Ctrl+J"),
                  "Two time cursors: left and right mouse buttons place them",
                  toggle(&ViewChoice::cursors));
    AddViewAction(view, kTriggerMark, "Trigger &mark", QKeySequence(),
                  "Mark where the last trigger hit lies in the traces",
                  toggle(&ViewChoice::trigger_mark));
    view->addSeparator();
    AddAction(view, kZoomIn, "Zoom &in", QKeySequence("]"),
              "Fewer samples a pixel (also Ctrl+wheel)", nullptr);
    // Menu zoom anchors at the middle of the plot: with an 800-pixel plot, column 400 keeps its
    // sample in place.
    connect(actions_[kZoomIn], &QAction::triggered, this,
            [this] { Zoom(1, plot_->plot_width() / 2); });
    AddAction(view, kZoomOut, "Zoom &out", QKeySequence("["),
              "More samples a pixel (also Ctrl+wheel)", nullptr);
    connect(actions_[kZoomOut], &QAction::triggered, this,
            [this] { Zoom(-1, plot_->plot_width() / 2); });
    AddAction(view, kZoomFit, "&Fit history to window", QKeySequence("F"),
              "Show the whole trace history in the window", &ScopeFrame::ZoomFit);
    view->addSeparator();
    AddAction(view, kSavePicture, "Save view as &picture...", QKeySequence(),
              "Save the trace window as drawn as a PNG picture", &ScopeFrame::SavePicture);
    options->addSeparator();
    // Single shot sits in the Options menu but travels with the view options, so it is saved with
    // them and handed to the cycle by SetViews.
    AddViewAction(options, kSingleShot, "Single s&hot", QKeySequence(),
                  "Stop after the first triggered file", [this] {
                      ViewOptions v = views_;
                      v.single_shot = !v.single_shot;
                      SetViews(v, true);
                  });
    QMenu* help = menuBar()->addMenu("&Help");
    AddAction(help, kContents, "&Contents...", QKeySequence(Qt::Key_F1),
              "List of help topics for Scope", &ScopeFrame::ShowHelpContents);
    AddAction(help, kAbout, "&About Scope...", QKeySequence(), "Version info about Scope",
              &ScopeFrame::ShowAbout);
    // F2 has no menu item.
    auto* debug = new QAction(this);
    debug->setShortcut(QKeySequence(Qt::Key_F2));
    debug->setStatusTip("Debugging info for Scope");
    connect(debug, &QAction::triggered, this, &ScopeFrame::ShowDebugInfo);
    addAction(debug);
    actions_.insert(kDebugInfo, debug);

    statusBar()->showMessage(kIdlePrompt);
    // Status tips clear the message when the pointer leaves a menu item; an empty message puts the
    // idle prompt back.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (text.isEmpty()) statusBar()->showMessage(kIdlePrompt);
    });
    statusBar()->setVisible(app_.settings().display_info != 0);

    connect(&timer_, &QTimer::timeout, this, [this] { cycle_->Tick(); });
    // These hooks let the app repaint and close this window; the destructor clears them.
    app_.repaint = [this] { plot_->FullPaint(); };
    plot_->laid_out = [this] { SetScrollBars(); };
    plot_->zoom_requested = [this](int steps, int column) { Zoom(steps, column); };
    // closing_ is set before close() so closeEvent accepts without asking MayClose's questions.
    app_.close_main_window = [this] {
        closing_ = true;
        close();
    };
    resize(900, 600);
    // Loaded options are applied without being written back; this must come after every view
    // action is added, since SetViews sets their check marks.
    SetViews(LoadViewOptions(), false);
    SetScrollBars();
    UpdateTitle();
}

// The cycle is stopped first so no tick reaches widgets being torn down, and the hooks are cleared
// so the app cannot call into a destroyed window.
ScopeFrame::~ScopeFrame() {
    cycle_->Stop();
    app_.repaint = nullptr;
    app_.close_main_window = nullptr;
}

// Same as AddAction with no member slot, then connects an arbitrary callable and makes the action
// checkable, for slots that are lambdas.
QAction* ScopeFrame::AddViewAction(QMenu* menu, Command id, const QString& text,
                                   const QKeySequence& key, const QString& prompt,
                                   const std::function<void()>& slot) {
    QAction* action = AddAction(menu, id, text, key, prompt, nullptr);
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

// An empty key sequence leaves the action without a shortcut; a null slot leaves the connection to
// the caller, as for zoom in and out. The action is returned so callers can make it checkable.
QAction* ScopeFrame::AddAction(QMenu* menu, Command id, const QString& text,
                               const QKeySequence& key, const QString& prompt,
                               void (ScopeFrame::*slot)()) {
    auto* action = menu->addAction(text);
    if (!key.isEmpty()) action->setShortcut(key);
    action->setStatusTip(prompt);
    if (slot != nullptr)
        connect(action, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    actions_.insert(id, action);
    return action;
}

// Reports whether the timer is running after the start request.
bool ScopeFrame::StartTimer(int interval_ms) {
    timer_.start(interval_ms);
    return timer_.isActive();
}

void ScopeFrame::StopTimer() {
    timer_.stop();
}

// Uses the throttled refresh so the panels follow streaming data at most every 200 ms.
void ScopeFrame::DrawNewData() {
    plot_->DrawTraces();
    RefreshViews(false);
}

// Also refreshes menu enabled and check states, so any settings change that ends here keeps the
// menus in step.
void ScopeFrame::UpdateTitle() {
    setWindowTitle(QString::fromStdString(app_.WindowTitle()));
    UpdateActions();
}

// While running, every command that opens a dialog or changes settings is disabled and only Stop
// is enabled; once stopped, it is the other way round.
void ScopeFrame::UpdateActions() {
    const bool stopped = !app_.running;
    for (Command id : {kRun, kReadIni, kWriteIni, kHardware, kChannel, kAcquisition, kTrigger,
                       kOutput, kDisplay, kContents, kAbout}) {
        actions_[id]->setEnabled(stopped);
    }
    actions_[kStop]->setEnabled(!stopped);
    const GeneralSettings& s = app_.settings();
    // The settings hold these flags as integers; any nonzero value shows as checked.
    actions_[kClipping]->setChecked(s.display_clipping != 0);
    actions_[kAutoDc]->setChecked(s.display_auto_dc != 0);
    actions_[kPlotTraces]->setChecked(s.display_data != 0);
    actions_[kStatusBar]->setChecked(s.display_info != 0);
    actions_[kSavePicture]->setEnabled(true);
    // The single-shot message appears only when the cycle itself stopped for that reason.
    if (stopped && cycle_->stopped_by_single_shot())
        statusBar()->showMessage("Stopped after the first triggered file (single shot)");
}

// A second Run while running does nothing; the plot is fully repainted only when the cycle reports
// a successful start, but the title and menus are refreshed either way.
void ScopeFrame::Run() {
    if (app_.running) return;
    if (cycle_->Run()) plot_->FullPaint();
    UpdateTitle();
}

// Refreshes the panels at once so they show the last data acquired.
void ScopeFrame::Stop() {
    cycle_->Stop();
    RefreshViews(true);
}

// grid_changed must be taken before views_ is overwritten. Turning axes on or off changes what the
// plot draws around the traces, so it needs a full repaint; other choices only need update().
void ScopeFrame::SetViews(const ViewOptions& options, bool remember) {
    const bool grid_changed = views_.views.axes != options.views.axes;
    views_ = options;
    const ViewChoice& v = options.views;
    plot_->show_axes = v.axes;
    plot_->show_cursors = v.cursors;
    plot_->show_trigger_mark = v.trigger_mark;
    if (v.cursors) plot_->PlaceCursorsIfUnset();
    measurements_->setVisible(v.measurements);
    spectrum_->setVisible(v.spectrum);
    cycle_->single_shot = options.single_shot;
    actions_[kAxes]->setChecked(v.axes);
    actions_[kMeasurements]->setChecked(v.measurements);
    actions_[kSpectrum]->setChecked(v.spectrum);
    actions_[kCursors]->setChecked(v.cursors);
    actions_[kTriggerMark]->setChecked(v.trigger_mark);
    actions_[kSingleShot]->setChecked(options.single_shot);
    // Only remembered choices are saved, so the constructor's load is not written straight back.
    if (remember) SaveViewOptions(views_);
    if (grid_changed) plot_->FullPaint();
    plot_->update();
    RefreshViews(true);
}

// Skips a throttled call within 200 ms of the last refresh: after a refresh at 1000 ms, a call at
// 1150 is skipped and one at 1210 runs. last_refresh_ms_ starts far in the past so the first call
// always runs.
void ScopeFrame::RefreshViews(bool now) {
    const int64_t ms = QDateTime::currentMSecsSinceEpoch();
    if (!now && ms - last_refresh_ms_ < 200) return;
    last_refresh_ms_ = ms;
    // Hidden panels are not refreshed at all.
    if (views_.views.measurements) measurements_->Refresh();
    if (views_.views.spectrum) spectrum_->Refresh();
}

// The sample under the given column stays put: with first sample 1000, column 200 and 4 samples a
// pixel, the anchor is 1800, and AnchoredFirstSample derives the new first sample from that
// anchor, the column and the new rate.
void ScopeFrame::Zoom(int steps, int column) {
    GeneralSettings& s = app_.settings();
    const int length = app_.trace_points();
    const int plot = plot_->plot_width();
    const double old_spp = plot_->samples_per_pixel();
    const double spp = ZoomedSamplesPerPixel(old_spp, steps, length, plot);
    // At a zoom limit the rate does not change, and nothing is redrawn.
    if (spp == old_spp) return;
    // The column is clamped to the plot width so the anchor lies within the visible span.
    column = std::clamp(column, 0, plot);
    const double anchor = s.display_first_sample + column * old_spp;
    plot_->set_samples_per_pixel(spp);
    s.display_first_sample = AnchoredFirstSample(anchor, column, spp, length, plot);
    SetScrollBars();
    plot_->FullPaint();
    RefreshViews(true);
}

// Resets the view to the start of the history at the rate that fits all of it.
void ScopeFrame::ZoomFit() {
    GeneralSettings& s = app_.settings();
    plot_->set_samples_per_pixel(FitSamplesPerPixel(app_.trace_points(), plot_->plot_width()));
    s.display_first_sample = 0;
    SetScrollBars();
    plot_->FullPaint();
    RefreshViews(true);
}

// Refreshes the panels first so they match the traces in the grab; the central widget includes the
// measurements panel when it is visible.
QImage ScopeFrame::ViewPicture() {
    RefreshViews(true);
    const QImage traces = centralWidget()->grab().toImage();
    if (!views_.views.spectrum) return traces;
    // The spectrum strip is half the traces' height but at least 240 pixels: 600 pixels of traces
    // get 300 below, 400 get 240.
    const int below = std::max(240, traces.height() / 2);
    QImage picture(traces.width(), traces.height() + below, QImage::Format_RGB32);
    QPainter p(&picture);
    p.drawImage(0, 0, traces);
    // The spectrum is drawn straight into the picture by SpectrumPlot::Draw at the traces' width,
    // rather than grabbed from its own window.
    spectrum_->plot().Draw(p, QRect(0, traces.height(), traces.width(), below));
    return picture;
}

// Returns QImage::save's result, false when the file cannot be written.
bool ScopeFrame::SavePictureTo(const std::string& path) {
    return ViewPicture().save(QString::fromStdString(path), "PNG");
}

void ScopeFrame::SavePicture() {
    // An empty result means the user cancelled, and nothing is saved.
    const auto name = app_.ui().SavePictureFile();
    if (!name) return;
    if (!SavePictureTo(*name)) app_.ui().Message("Could not save the picture " + *name + ".");
}

// Drops Exit's result so the command fits AddAction's void member slot.
void ScopeFrame::ExitCommand() {
    Exit();
}

// closing_ is set before close() so closeEvent does not ask the questions a second time.
bool ScopeFrame::Exit() {
    if (!MayClose()) return false;
    closing_ = true;
    close();
    return true;
}

// A running acquisition always keeps the window open. If the user agrees to save changed options,
// they are written and the window still stays open; answering no closes without saving.
bool ScopeFrame::MayClose() {
    if (app_.running) {
        app_.ui().Message("Please stop before exiting\n");
        return false;
    }
    if (app_.SettingsChanged() &&
        app_.ui().AskYesNo("Options have been changed.\nDo you want to save them in a new .ini "
                           "file before exiting?\n")) {
        WriteSettings();
        return false;
    }
    return true;
}

// A close from the window frame goes through MayClose unless Exit or the app hook has already set
// closing_.
void ScopeFrame::closeEvent(QCloseEvent* event) {
    if (closing_ || MayClose()) {
        closing_ = true;
        event->accept();
    } else {
        event->ignore();
    }
}

// Order matters: the file name is set, the file read, a DC update requested and the channel list
// rebuilt before ApplySettings recomputes sizes and layout from the new values.
void ScopeFrame::ReadSettings() {
    const auto name = app_.ui().OpenSettingsFile();
    if (!name) return;
    app_.set_settings_file_name(*name);
    app_.ReadSettingsFile(*name);
    app_.dc_update_requested = true;
    app_.BuildChannelList();
    // The status bar follows the file's DisplayInfo.
    statusBar()->setVisible(app_.settings().display_info != 0);
    ApplySettings();
}

void ScopeFrame::WriteSettings() {
    const auto name = app_.ui().SaveSettingsFile();
    if (!name) return;
    app_.set_settings_file_name(*name);
    app_.WriteSettingsFile();
}

// Sizes are recomputed before the plot relays out, since the layout is built from them; the title
// update then refreshes the menus as well.
void ScopeFrame::ApplySettings() {
    app_.RecomputeSizes();
    plot_->Relayout();
    UpdateTitle();
    RefreshViews(true);
}

// The horizontal range runs from 0 to the last allowed first sample, with a page of one plot's
// worth of samples, and is disabled when the whole history fits. Vertically, 16 channels showing 4
// traces give a range of 0 to 12 with a page of 4.
void ScopeFrame::SetScrollBars() {
    const GeneralSettings& s = app_.settings();
    const int last = LastFirstSample(app_.trace_points(), plot_->visible_samples());
    hbar_->setRange(0, last);
    hbar_->setPageStep(plot_->visible_samples());
    hbar_->setValue(s.display_first_sample);
    hbar_->setEnabled(last > 0);
    const int vlast = std::max(0, s.nchannels() - s.display_ntraces);
    vbar_->setRange(0, vlast);
    vbar_->setPageStep(std::max(1, s.display_ntraces));
    vbar_->setValue(s.display_first_trace);
    vbar_->setEnabled(vlast > 0);
}

namespace {

// Where a scroll bar action takes a position: by a step, by a page, to
// either end or to where the thumb was let go. Nothing for other actions.
std::optional<int> ScrolledPosition(int action, int position, int step, int page, int last,
                                    int thumb) {
    // Every result is clamped to 0 through last; actions not handled here yield nothing, so the
    // callers leave the view alone.
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            return std::clamp(position - step, 0, last);
        case QAbstractSlider::SliderSingleStepAdd:
            return std::clamp(position + step, 0, last);
        case QAbstractSlider::SliderPageStepSub:
            return std::clamp(position - page, 0, last);
        case QAbstractSlider::SliderPageStepAdd:
            return std::clamp(position + page, 0, last);
        case QAbstractSlider::SliderToMinimum:
            return 0;
        case QAbstractSlider::SliderToMaximum:
            return last;
        case kThumbRelease:
            return std::clamp(thumb, 0, last);
        default:
            return std::nullopt;
    }
}

}  // namespace

// The single step is a twentieth of the scroll range, at least 5 samples: a range of 1000 steps by
// 50, a range of 60 by 5. The page is one plot's worth of samples.
void ScopeFrame::ScrollHorizontal(int action) {
    GeneralSettings& s = app_.settings();
    const int plot = plot_->visible_samples();
    const int last = LastFirstSample(app_.trace_points(), plot);
    const std::optional<int> position =
        ScrolledPosition(action, s.display_first_sample, std::max(5, last / 20), plot, last,
                         hbar_->sliderPosition());
    if (!position) return;
    // The bar is set even when the position is unchanged, which puts a released thumb back where
    // the view is.
    hbar_->setValue(*position);
    if (*position == s.display_first_sample) return;
    s.display_first_sample = *position;
    plot_->FullPaint();
    RefreshViews(true);
}

// Steps by one trace and pages by the number of traces shown.
void ScopeFrame::ScrollVertical(int action) {
    GeneralSettings& s = app_.settings();
    const int last = std::max(0, s.nchannels() - s.display_ntraces);
    const std::optional<int> position = ScrolledPosition(
        action, s.display_first_trace, 1, s.display_ntraces, last, vbar_->sliderPosition());
    if (!position) return;
    vbar_->setValue(*position);
    if (*position == s.display_first_trace) return;
    s.display_first_trace = *position;
    plot_->FullPaint();
    RefreshViews(true);
}

// More steps mean a smaller shift and so larger traces; the shift stays between 0 and one less
// than the data bits. A shift of 4 with 2 steps becomes 2; with 16 data bits the shift cannot pass
// 15.
void ScopeFrame::ChangeAmplitude(int steps) {
    GeneralSettings& s = app_.settings();
    const int shift = std::clamp(s.display_shift - steps, 0, app_.data_bits() - 1);
    if (shift == s.display_shift) return;
    s.display_shift = shift;
    UpdateTitle();
    // Stored data is redrawn only when stopped and valid; while running, the next buffer draws the
    // new amplitude.
    RedrawIfStopped();
    plot_->update();
}

void ScopeFrame::RedrawIfStopped() {
    if (!app_.running && app_.data_valid) plot_->DrawTraces();
}

void ScopeFrame::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // count() gathers compressed auto-repeats, taken as at least one step.
    const int repeat = std::max(1, event->count());
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
        case Qt::Key_Period:
        case Qt::Key_Greater:
            ChangeAmplitude(repeat);
            return;
        case Qt::Key_Minus:
        case Qt::Key_Comma:
        case Qt::Key_Less:
            ChangeAmplitude(-repeat);
            return;
        // Page keys scroll traces, or with Ctrl scroll time; Home and End below do the reverse,
        // scrolling time unless Ctrl is held.
        case Qt::Key_PageUp:
            ctrl ? ScrollHorizontal(QAbstractSlider::SliderPageStepSub)
                 : ScrollVertical(QAbstractSlider::SliderPageStepSub);
            return;
        case Qt::Key_PageDown:
            ctrl ? ScrollHorizontal(QAbstractSlider::SliderPageStepAdd)
                 : ScrollVertical(QAbstractSlider::SliderPageStepAdd);
            return;
        case Qt::Key_Home:
            ctrl ? ScrollVertical(QAbstractSlider::SliderToMinimum)
                 : ScrollHorizontal(QAbstractSlider::SliderToMinimum);
            return;
        case Qt::Key_End:
            ctrl ? ScrollVertical(QAbstractSlider::SliderToMaximum)
                 : ScrollHorizontal(QAbstractSlider::SliderToMaximum);
            return;
        case Qt::Key_Left:
            ScrollHorizontal(QAbstractSlider::SliderSingleStepSub);
            return;
        case Qt::Key_Right:
            ScrollHorizontal(QAbstractSlider::SliderSingleStepAdd);
            return;
        case Qt::Key_Up:
            ScrollVertical(QAbstractSlider::SliderSingleStepSub);
            return;
        case Qt::Key_Down:
            ScrollVertical(QAbstractSlider::SliderSingleStepAdd);
            return;
        default:
            // Unhandled keys go to the base class.
            QMainWindow::keyPressEvent(event);
    }
}

// Clip limits are recomputed before the traces are redrawn with them.
void ScopeFrame::ToggleClipping() {
    GeneralSettings& s = app_.settings();
    s.display_clipping = !s.display_clipping;
    plot_->UpdateClipLimits();
    UpdateTitle();
    if (app_.data_valid) plot_->DrawTraces();
}

void ScopeFrame::ToggleAutoDc() {
    app_.settings().display_auto_dc = !app_.settings().display_auto_dc;
    // The DC update request lets the new setting take effect on the next buffer.
    app_.dc_update_requested = true;
    UpdateTitle();
}

void ScopeFrame::UpdateDcOffset() {
    app_.dc_update_requested = true;
    // The beep acknowledges the request, which takes effect only with the next buffer.
    QApplication::beep();
}

void ScopeFrame::ToggleStatusBar() {
    GeneralSettings& s = app_.settings();
    s.display_info = !s.display_info;
    statusBar()->setVisible(s.display_info != 0);
    UpdateTitle();
}

// Turning plotting on repaints at once; turning it off leaves the last picture on screen.
void ScopeFrame::TogglePlot() {
    GeneralSettings& s = app_.settings();
    s.display_data = !s.display_data;
    UpdateTitle();
    if (s.display_data) plot_->FullPaint();
}

// Reports the window's logical vertical DPI and the screen height, or 0 when the window has no
// screen.
void ScopeFrame::ShowDebugInfo() {
    app_.ui().Message(rondel::Format("LOGPIXELSY = %d, VERTRES = %d\n", logicalDpiY(),
                                     screen() != nullptr ? screen()->size().height() : 0));
}

void ScopeFrame::ShowHelpContents() {
    HelpContentsDialog dialog(*this);
    dialog.exec();
}

void ScopeFrame::ShowAbout() {
    AboutDialog dialog(*this);
    dialog.exec();
}

// Dialogs refuse to open while running, matching the menu items UpdateActions disables.
void ScopeFrame::TriggerDialog() {
    if (app_.running) return;
    talvor::scope::TriggerDialog dialog(*this);
    if (dialog.exec() == QDialog::Accepted) UpdateTitle();
}

void ScopeFrame::OutputDialog() {
    if (app_.running) return;
    // The buffer size is taken before the dialog so a change can be detected afterwards.
    const int32_t old_points = app_.settings().ch_buf_pts;
    talvor::scope::OutputDialog dialog(*this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The history's rows follow the buffer size: any change leaves nothing
    // drawable until the next run fills it anew.
    if (app_.settings().ch_buf_pts != old_points) app_.data_valid = false;
    ApplySettings();
}

void ScopeFrame::DisplayDialog() {
    if (app_.running) return;
    GraphicsDialog dialog(*this);
    if (dialog.exec() == QDialog::Accepted) ApplySettings();
}

// Virtual: this base version only shows a message, and a subclass provides the real dialog.
void ScopeFrame::HardwareDialog() {
    app_.ui().Message(
        "ERROR: Hardware dialog must be provided by the\n"
        "       derived class.  Please contact technical\n"
        "       support for help with program modifications\n");
}

void ScopeFrame::ChannelDialog() {
    app_.ui().Message(
        "ERROR: Channel dialog must be provided by the\n"
        "       derived class.  Please contact technical\n"
        "       support for help with program modifications\n");
}

void ScopeFrame::AcquireDialog() {
    app_.ui().Message(
        "ERROR: Acquire dialog must be provided by the\n"
        "       derived class.  Please contact technical\n"
        "       support for help with program modifications\n");
}

}  // namespace talvor::scope
