// The window and the dialogs on the offscreen platform: menu enabling,
// keys, dialog validation and the Interactive rule, and a run on the
// modelled board drawing its traces.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>
#include <cstdlib>
#include <memory>

#include "acqlib/tests/service_process.h"
#include "scope/app/zelkan_scope_app.h"
#include "scope/display/spectrum.h"
#include "scope/display/zoom.h"
#include "scope/gui/dialogs/board_dialogs.h"
#include "scope/gui/dialogs/graphics_dialog.h"
#include "scope/gui/dialogs/help_dialogs.h"
#include "scope/gui/dialogs/output_dialog.h"
#include "scope/gui/dialogs/trigger_dialog.h"
#include "scope/gui/measurements_panel.h"
#include "scope/gui/plot_widget.h"
#include "scope/gui/spectrum_window.h"
#include "scope/gui/zelkan_scope_frame.h"
#include "scope/tests/recording_ui.h"

namespace talvor::scope {

using testing::RecordingUi;
using testing::TempDir;
using testing::WriteText;

// Qt Test runs each private slot below as one test, calling initTestCase once before all of them
// and init before each. Every test opens its own application and window through Open, and all of
// them share the temporary directory dir_.
class ScopeGuiTest : public QObject {
    Q_OBJECT

    // A started application on `settings` (SystemStatus OFF unless said)
    // with its window.
    struct Scope {
        // Members are built in declaration order and destroyed in reverse. The UI must exist
        // before app binds to it, and frame, which refers to app, is destroyed before app.
        RecordingUi ui;
        ZelkanScopeApp app{ui};
        std::unique_ptr<ZelkanScopeFrame> frame;
        // Returns the application under its own type, so tests can reach board() on it.
        ZelkanScopeApp& zelkan() { return app; }
    };
    // Writes run.ini into dir_, overwriting it on each call: the two fixed lines first, then
    // `settings` as given. It starts the application on that file and shows an 800 by 500 window.
    // Returns nullptr if Start fails or the window is never exposed, and each test checks this
    // with QVERIFY(s) before going on.
    std::unique_ptr<Scope> Open(const std::string& settings) {
        auto scope = std::make_unique<Scope>();
        WriteText(dir_ / "run.ini", "ForbidMultiple = OFF\nOutputDirectory = \"" +
                                        dir_.path().string() + "\"\n" + settings);
        // On failure the half-built Scope is destroyed here; no frame has been made yet.
        if (!scope->app.Start({dir_ / "run.ini"})) return nullptr;
        scope->frame = std::make_unique<ZelkanScopeFrame>(scope->app);
        scope->frame->resize(800, 500);
        scope->frame->show();
        // Grabs and pixel checks later need a painted window, so the test waits until the
        // offscreen platform reports it exposed.
        if (!QTest::qWaitForWindowExposed(scope->frame.get())) return nullptr;
        return scope;
    }
    // Channel numbers start at 0 and every channel is named "C". For example, Channels(2) gives
    // "Channel 0 = \"C\"\nChannel 1 = \"C\"\n", and each line ends in a newline so more settings
    // can follow.
    static std::string Channels(int n) {
        std::string text;
        for (int c = 0; c < n; ++c) text += "Channel " + std::to_string(c) + " = \"C\"\n";
        return text;
    }

    // One directory for the whole test object. It holds the ini files, the saved pictures and,
    // through initTestCase, the remembered view choices.
    TempDir dir_;

    // Pixels of one colour in a rectangle of an image.
    static int Count(const QImage& image, const QRect& area, QRgb colour) {
        // valid() skips points outside the image, so `area` may overhang it. Equality is on the
        // full QRgb, and colours made with qRgb carry full alpha.
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += image.valid(x, y) && image.pixel(x, y) == colour;
        return n;
    }

  private slots:
    // Remembered view choices live in the test's own directory (never the
    // user's), and every test starts from none.
    void initTestCase() {
        // Runs once, before any QSettings object is made, so every later read or write in user
        // scope goes under dir_/config.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir_ / "config"));
    }
    void init() {
        // Removes every key the application keeps under "talvor"/"scope", so view choices made in
        // one test do not carry into the next.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "talvor", "scope").clear();
    }

    // With no view options chosen, the plot shows its bare image at one sample per pixel, and the
    // View menu, its toggles and their remembered state are checked.
    void NewViewsOffLeaveThePlainWindow() {
        auto s = Open("SystemStatus = OFF\n" + Channels(4));
        QVERIFY(s);
        ZelkanScopeFrame& f = *s->frame;
        f.Run();
        // QTRY_VERIFY keeps processing events until two buffers have been drawn or the default
        // timeout runs out.
        QTRY_VERIFY(f.cycle().buffers() >= 2);
        f.Stop();
        // Nothing is drawn over the traces and no panel takes room.
        QCOMPARE(f.plot().grab().toImage().convertToFormat(QImage::Format_RGB32),
                 f.plot().image().convertToFormat(QImage::Format_RGB32));
        QVERIFY(!f.measurements().isVisible());
        QVERIFY(!f.spectrum().isVisible());
        QCOMPARE(f.plot().samples_per_pixel(), 1.0);
        QCOMPARE(f.plot().visible_samples(), f.plot().plot_width());
        // The View menu keeps its items first; the new ones follow.
        QMenu* view = f.menuBar()->actions()[2]->menu();
        QCOMPARE(view->title(), QString("&View"));
        const QList<QAction*> items = view->actions();
        QVERIFY(items.size() > 3);
        QCOMPARE(items[0], f.action(kStatusBar));
        QCOMPARE(items[1], f.action(kPlotTraces));
        // A choice made is remembered for the next window, not in the
        // acquisition settings.
        const bool changed_before = s->app.SettingsChanged();
        f.action(kAxes)->trigger();
        f.action(kCursors)->trigger();
        QVERIFY(f.plot().show_axes);
        // A second frame on the same application reads the remembered choices when it is built.
        // Axes and cursors were triggered above, and measurements was not.
        ZelkanScopeFrame again(s->app);
        QVERIFY(again.views().views.axes && again.views().views.cursors);
        QVERIFY(!again.views().views.measurements);
        QVERIFY(again.action(kAxes)->isChecked());
        QCOMPARE(s->app.SettingsChanged(), changed_before);
    }

    // The history holds 4000 samples here, as the expected scroll ranges show. Zoom steps go by a
    // factor of sqrt(2).
    void ZoomKeysWheelAndFit() {
        auto s = Open("SystemStatus = OFF\n" + Channels(4) + "ChBufPts = 1000\n");
        QVERIFY(s);
        ZelkanScopeFrame& f = *s->frame;
        PlotWidget& plot = f.plot();
        GeneralSettings& g = s->app.settings();
        const int P = plot.plot_width();
        // Zooming in about the middle keeps the middle sample there.
        g.display_first_sample = 1000;
        f.SetScrollBars();
        // One press of ] zooms in by a factor of sqrt(0.5) about the plot's middle. With P = 600,
        // the new first sample is lround(1000 + 300 - 300 * 0.7071) = 1088.
        QTest::keyClick(&f, Qt::Key_BracketRight);
        QCOMPARE(plot.samples_per_pixel(), std::sqrt(0.5));
        QCOMPARE(g.display_first_sample, int(std::lround(1000 + P / 2 - (P / 2) * std::sqrt(0.5))));
        QCOMPARE(f.horizontal_bar()->pageStep(), plot.visible_samples());
        // The bar's range ends one sample short of the last full page of visible samples.
        QCOMPARE(f.horizontal_bar()->maximum(), 4000 - plot.visible_samples() - 1);
        // Three presses of [ go from sqrt(0.5) to 1, then to sqrt(2), then to 2 samples per pixel.
        QTest::keyClick(&f, Qt::Key_BracketLeft);
        QTest::keyClick(&f, Qt::Key_BracketLeft);
        QTest::keyClick(&f, Qt::Key_BracketLeft);
        QCOMPARE(plot.samples_per_pixel(), 2.0);
        QCOMPARE(plot.visible_samples(), 2 * P);
        // Ctrl+wheel at the plot's left edge: the first sample stays put.
        const int first = g.display_first_sample;
        // angleDelta (0, 120) is one notch upward and zooms in one step, from 2 to sqrt(2). The
        // pointer stands at x0, the first column of the plot area, so the sample under it, the
        // first one, stays in place.
        QWheelEvent wheel(QPointF(plot.layout().x0, 20),
                          plot.mapToGlobal(QPointF(plot.layout().x0, 20)), {}, {0, 120},
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&plot, &wheel);
        QCOMPARE(plot.samples_per_pixel(), std::sqrt(2.0));
        QCOMPARE(g.display_first_sample, first);
        // A wheel without Ctrl does not zoom.
        QWheelEvent plain(QPointF(50, 20), plot.mapToGlobal(QPointF(50, 20)), {}, {0, 120},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&plot, &plain);
        QCOMPARE(plot.samples_per_pixel(), std::sqrt(2.0));
        // Fit: the whole history, nothing to scroll.
        QTest::keyClick(&f, Qt::Key_F);
        QCOMPARE(plot.samples_per_pixel(), 4000.0 / P);
        QCOMPARE(plot.visible_samples(), 4000);
        QCOMPARE(g.display_first_sample, 0);
        QCOMPARE(f.horizontal_bar()->maximum(), 0);
        QVERIFY(!f.horizontal_bar()->isEnabled());
        // Drawn zoomed out: the run's traces still reach the plot's right side.
        f.Run();
        QTRY_VERIFY(f.cycle().buffers() >= 1);
        f.Stop();
        // Even at a fractional zoom, drawing after the run covers the whole history.
        QVERIFY(plot.shown_samples() == 4000);
    }

    // This test has no SystemStatus = OFF line and starts the service process first, then runs
    // with every view switched on. It checks the measurements, the spectrum, the cursor readings
    // and the saved picture.
    void ViewsOnTheModelledBoard() {
        zelkan::testing::ServiceProcess service({"--speed", "1"});
        QVERIFY(service.started());
        auto s = Open(Channels(4) +
                      "SamplingRate = 1000\nChBufPts = 200\nDisplayNbits = 12\n"
                      "DisplayAutoDC = ON\nOverflow = OFF\n");
        QVERIFY(s);
        ZelkanScopeFrame& f = *s->frame;
        ViewOptions all;
        // Five flags are set at once, turning on every view that ViewOptions has.
        all.views = {true, true, true, true, true};
        f.SetViews(all, false);
        f.resize(1200, 500);  // room for three periods beside the panel
        f.Run();
        QVERIFY2(s->app.running, s->ui.All().c_str());
        // Five buffers at about 1 kHz can take a while, so the wait is up to 60 seconds instead of
        // the default.
        QTRY_VERIFY_WITH_TIMEOUT(f.cycle().buffers() >= 5, 60000);
        f.Stop();
        QVERIFY2(s->ui.messages.empty(), s->ui.All().c_str());
        const double rate = s->app.settings().sampling_rate;  // 992.06 for 4 channels
        // Four channels give 992.06 per second instead of the asked 1000. The check allows 0.01
        // either way.
        QVERIFY(std::fabs(rate - 992.06) < 0.01);
        // The model's channels 0 to 3: 5 Hz sine, square and triangle of
        // amplitude 200 and a DC level of -16384 + 3 * 512.
        MeasurementsPanel& m = f.measurements();
        // One row per channel, with the channel name in column 0. For the three waves of amplitude
        // 200, column 5 must read 400 within 6. Column 6 must read a value with " Hz" whose
        // number, taken before the first space, is 5 within 0.05.
        QCOMPARE(m.rowCount(), 4);
        const auto cell = [&](int r, int c) { return m.item(r, c)->text(); };
        QCOMPARE(cell(0, 0), QString("C"));
        for (int r : {0, 1, 2}) {
            QVERIFY2(std::fabs(cell(r, 5).toDouble() - 400) <= 6, qPrintable(cell(r, 5)));
            QVERIFY2(cell(r, 6).endsWith(" Hz"), qPrintable(cell(r, 6)));
            QVERIFY2(std::fabs(cell(r, 6).section(' ', 0, 0).toDouble() - 5.0) < 0.05,
                     qPrintable(cell(r, 6)));
        }
        // For the DC channel, -16384 + 3 * 512 = -14848. Column 5 reads 0 and column 6 "-", where
        // a wave would show its frequency.
        QCOMPARE(cell(3, 3), QString("-14848.0"));
        QCOMPARE(cell(3, 4), QString("14848.0"));
        QCOMPARE(cell(3, 5), QString("0"));
        QCOMPARE(cell(3, 6), QString("-"));
        // The spectrum of the sine peaks at 5 Hz, within a bin.
        SpectrumWindow& w = f.spectrum();
        QVERIFY(w.isVisible());
        QCOMPARE(w.choice().count(), 4);
        const Spectrum& spectrum = w.plot().spectrum();
        QCOMPARE(spectrum.db.size(), size_t{256 + 1});  // the newest 512 of 800 samples
        const int peak = PeakBin(spectrum);
        // The peak bin's frequency, peak * bin_hz, must lie within one bin width of 5 Hz.
        QVERIFY2(std::fabs(peak * spectrum.bin_hz - 5.0) <= spectrum.bin_hz,
                 qPrintable(QString::number(peak)));
        // 20 * log10(200 / 32768) is about -44.3 dB. With the 2 dB margin, the peak must stand
        // above about -46.3 dB.
        QVERIFY(spectrum.db[peak] > 20 * std::log10(200.0 / 32768) - 2);
        // The cursors read time, difference and the traces' values.
        PlotWidget& plot = f.plot();
        // The cursors are 200 samples apart. At 992.06 per second that is 200 / 992.06 = 201.6 ms,
        // and 1 / 0.2016 s is 4.96 Hz, the two values the header must hold.
        plot.cursor_a = 100;
        plot.cursor_b = 300;
        const std::string header = plot.CursorHeader();
        QVERIFY2(header.find("dt 201.6 ms") != std::string::npos, header.c_str());
        QVERIFY2(header.find("1/dt 4.96 Hz") != std::string::npos, header.c_str());
        // Trace 3 is the DC channel, so both cursors read the same -14848.
        QCOMPARE(QString::fromStdString(plot.CursorText(3)), QString("A -14848  B -14848"));
        // The cursors move by mouse: the left button takes A where it is let go.
        const int x = plot.layout().x0 + 50;
        QTest::mousePress(&plot, Qt::LeftButton, {}, QPoint(x, 40));
        QTest::mouseRelease(&plot, Qt::LeftButton, {}, QPoint(x, 40));
        QCOMPARE(plot.cursor_a, s->app.settings().display_first_sample + 50);
        QCOMPARE(plot.cursor_b, 300);
        // The picture holds the traces with the cursors and, below, the
        // spectrum.
        const std::string file = dir_ / "view.png";
        // The saved picture is as wide as the central widget and more than 200 pixels taller,
        // because the spectrum is drawn below the traces.
        QVERIFY(f.SavePictureTo(file));
        const QImage picture(QString::fromStdString(file));
        const QImage central = f.centralWidget()->grab().toImage();
        QCOMPARE(picture.width(), central.width());
        QVERIFY(picture.height() > central.height() + 200);
        // Only the part as tall as the central widget is scanned for the cursor colour. More than
        // half the plot's height in such pixels shows the cursor lines were drawn into the
        // picture.
        const int cursor_pixels =
            Count(picture, QRect(0, 0, picture.width(), central.height()), qRgb(255, 160, 0));
        QVERIFY2(cursor_pixels > plot.height() / 2, qPrintable(QString::number(cursor_pixels)));
        // And the menu's Save view as picture writes the same.
        s->ui.file = dir_ / "menu.png";
        f.action(kSavePicture)->trigger();
        QVERIFY(QImage(QString::fromStdString(*s->ui.file)).size() == picture.size());
    }

    // Only channel 0 triggers, at threshold 150, which its amplitude of 200 crosses. In single
    // shot the run must end by itself, then the trigger mark, the history before it and the status
    // message are checked.
    void SingleShotStopsAfterTheTriggerAndMarksIt() {
        zelkan::testing::ServiceProcess service({"--speed", "1"});
        QVERIFY(service.started());
        auto s = Open(
            "Channel 0 = \"SINE\" Trigger = ON\nChannel 3 = \"DC\"\n"
            "SamplingRate = 500\nChBufPts = 100\nOverflow = OFF\n"
            "TriggerType = THRESHOLD\nTriggerThreshold = 150\n");
        QVERIFY(s);
        ZelkanScopeFrame& f = *s->frame;
        ViewOptions v;
        v.views.trigger_mark = true;
        v.single_shot = true;
        f.SetViews(v, false);
        f.Run();
        QVERIFY2(s->app.running, s->ui.All().c_str());
        // Waits for the application itself to stop running; the test never calls Stop.
        QTRY_VERIFY_WITH_TIMEOUT(!s->app.running, 60000);
        QVERIFY(f.cycle().stopped_by_single_shot());
        QVERIFY(s->app.trigger_hits() >= 1);
        QVERIFY(s->app.trigger_mark() >= 0);
        // The mark stands in the plot with history before it.
        const int x = f.plot().TriggerMarkX();
        // A mark to the right of x0 means samples from before the trigger are shown at its left.
        QVERIFY2(x > f.plot().layout().x0, qPrintable(QString::number(x)));
        const QImage shown = f.plot().grab().toImage();
        // A one-pixel column at the mark's x must hold more than 20 pixels of the mark colour.
        QVERIFY(Count(shown, QRect(x, 0, 1, f.plot().height()), qRgb(255, 64, 64)) > 20);
        QVERIFY(f.statusBar()->currentMessage().contains("single shot"));
    }

    // Checks that the actions' enabled state, the title and Exit follow running and stopped.
    void MenusFollowTheState() {
        auto s = Open("SystemStatus = OFF\n" + Channels(4));
        QVERIFY(s);
        ZelkanScopeFrame& f = *s->frame;
        QVERIFY(f.action(kRun)->isEnabled());
        QVERIFY(!f.action(kStop)->isEnabled());
        QVERIFY(f.action(kDisplay)->isEnabled());
        f.action(kRun)->trigger();
        QVERIFY(s->app.running);
        QVERIFY(!f.action(kRun)->isEnabled());
        QVERIFY(f.action(kStop)->isEnabled());
        for (Command id : {kReadIni, kWriteIni, kHardware, kChannel, kAcquisition, kTrigger,
                           kOutput, kDisplay, kContents, kAbout}) {
            QVERIFY2(!f.action(id)->isEnabled(), qPrintable(f.action(id)->text()));
        }
        for (Command id : {kExit, kClipping, kAutoDc, kUpdateDc, kPlotTraces, kStatusBar}) {
            QVERIFY2(f.action(id)->isEnabled(), qPrintable(f.action(id)->text()));
        }
        QVERIFY(f.windowTitle().contains(" - Running (Ctrl+S to stop)"));
        // Exit refuses while running.
        QVERIFY(!f.Exit());
        QCOMPARE(QString::fromStdString(s->ui.messages.back()),
                 QString("Please stop before exiting\n"));
        QVERIFY(f.isVisible());
        f.action(kStop)->trigger();
        QVERIFY(!s->app.running);
        QVERIFY(f.action(kRun)->isEnabled());
        // Toggles and their check marks and title.
        f.action(kClipping)->trigger();
        QVERIFY(f.action(kClipping)->isChecked());
        QVERIFY(f.windowTitle().contains(" - Clipping "));
        f.action(kPlotTraces)->trigger();
        QVERIFY(f.windowTitle().contains(" - No Plot "));
        // Changed settings: asked to save; No closes.
        s->ui.yes = false;
        QVERIFY(f.Exit());
        QVERIFY(s->ui.questions.back().starts_with("Options have been changed.\n"));
    }

    // Reading other.ini replaces the channel list with channels 10 and 11 and the display options.
    // The title, the status bar, the layout and the background follow at once.
    void SettingsFilesThroughTheFileDialogs() {
        auto s = Open("SystemStatus = OFF\n" + Channels(4));
        QVERIFY(s);
        ZelkanScopeFrame& f = *s->frame;
        WriteText(dir_ / "other.ini",
                  "Channel 10 = \"TEN\"\nChannel 11 = \"ELEVEN\"\n"
                  "DisplayColor = BROWN\nDisplayInfo = OFF\n");
        s->ui.file = dir_ / "other.ini";
        f.action(kReadIni)->trigger();
        QCOMPARE(s->app.settings().nchannels(), 2);
        QCOMPARE(s->app.settings().display_ntraces, 2);
        QVERIFY(f.windowTitle().startsWith("Scope (other.ini)"));
        // After reading a file with DisplayInfo = OFF, the status bar is no longer visible.
        QVERIFY(!f.statusBar()->isVisible());
        QCOMPARE(f.plot().layout().baseline.size(), size_t{2});
        // Pixel (2, 2) lies in the background, so it must carry the brown scheme's background
        // colour.
        QCOMPARE(QColor(f.plot().image().pixel(2, 2)), SchemeFor(kBrown).background);
        s->ui.file = dir_ / "saved.ini";
        f.action(kWriteIni)->trigger();
        QVERIFY(testing::ReadText(dir_ / "saved.ini").find("Channel 11 = \"ELEVEN\"") !=
                std::string::npos);
        // Writing the settings out clears the changed flag and shows no message.
        QVERIFY(!s->app.SettingsChanged());
        QVERIFY(s->ui.messages.empty());
    }

    // With 40 channels, 8 traces on screen and DisplayNbits = 8, this checks the keys that scale
    // the traces and scroll both ways.
    void KeysScaleAndScroll() {
        auto s = Open("SystemStatus = OFF\n" + Channels(40) +
                      "ChBufPts = 1000\nDisplayNtraces = 8\nDisplayNbits = 8\n");
        QVERIFY(s);
        ZelkanScopeFrame& f = *s->frame;
        GeneralSettings& g = s->app.settings();
        // DisplayNbits = 8 gives a shift of 8. Later, shift 7 shows as "9 bits", so in both cases
        // shift and bits add up to 16.
        QCOMPARE(g.display_shift, 8);
        QTest::keyClick(&f, Qt::Key_Minus);
        QCOMPARE(g.display_shift, 9);
        // Minus raises the shift by one. Greater and Plus each lower it by one, so 9 becomes 7.
        QTest::keyClick(&f, Qt::Key_Greater);
        QTest::keyClick(&f, Qt::Key_Plus);
        QCOMPARE(g.display_shift, 7);
        QVERIFY(f.windowTitle().contains("9 bits"));
        // Twenty presses of comma would pass 15, but the shift stops there.
        for (int k = 0; k < 20; ++k) QTest::keyClick(&f, Qt::Key_Comma);
        QCOMPARE(g.display_shift, 15);
        // PageDown moves by one screen of 8 traces, and Down by one trace.
        QTest::keyClick(&f, Qt::Key_PageDown);
        QCOMPARE(g.display_first_trace, 8);
        QTest::keyClick(&f, Qt::Key_Down);
        QCOMPARE(g.display_first_trace, 9);
        // Ctrl+End goes to 40 - 8 = 32, the last first trace that still fills the screen. The
        // vertical bar follows.
        QTest::keyClick(&f, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(g.display_first_trace, 32);
        QCOMPARE(f.vertical_bar()->value(), 32);
        QTest::keyClick(&f, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(g.display_first_trace, 0);
        // Sideways: 4000 samples of history, a plot narrower than that.
        const int plot = f.plot().plot_width();
        // For example, with P = 600, last = 3399.
        const int last = 4000 - plot - 1;
        QCOMPARE(f.horizontal_bar()->maximum(), last);
        QCOMPARE(f.horizontal_bar()->pageStep(), plot);
        QCOMPARE(f.vertical_bar()->maximum(), 32);
        QTest::keyClick(&f, Qt::Key_End);
        QCOMPARE(g.display_first_sample, last);
        QTest::keyClick(&f, Qt::Key_Right);
        // Right at the end stays at last, because the value is clamped to the bar's range.
        QCOMPARE(g.display_first_sample, last);
        QTest::keyClick(&f, Qt::Key_Left);
        // Left steps back by last / 20, but at least 5 samples. With last = 3399 that is 169,
        // giving 3230.
        QCOMPARE(g.display_first_sample, last - std::max(5, last / 20));
        QTest::keyClick(&f, Qt::Key_PageUp, Qt::ControlModifier);
        // Ctrl+PageUp goes back one plot width, clamped at 0. With P = 600 that gives 3230 - 600 =
        // 2630.
        QCOMPARE(g.display_first_sample, std::max(0, last - std::max(5, last / 20) - plot));
        QTest::keyClick(&f, Qt::Key_Home);
        QCOMPARE(g.display_first_sample, 0);
        QCOMPARE(f.horizontal_bar()->value(), 0);
    }

    // Each case puts bad text in a field and validates it directly. It must give exactly one
    // message and restore the field's earlier text.
    void DialogFieldsAreValidated() {
        auto s = Open("SystemStatus = OFF\n" + Channels(4));
        QVERIFY(s);
        ZelkanScopeFrame& f = *s->frame;
        struct Case {
            QLineEdit* edit;
            const char* text;
            const char* message;
            const char* restored;
        };
        OutputDialog output(f);
        AcquireDialog acquire(f);
        HardwareDialog hardware(f);
        TriggerDialog trigger(f);
        const Case cases[] = {
            {output.blocks_edit, "abc", "Blocks per file must be an integer between 0 and 999",
             "4"},
            {output.blocks_edit, "1000", "Blocks per file must be an integer between 0 and 999",
             "4"},
            {output.start_edit, "70000",
             "Starting sequential file must be an integer between 0 and 65535", "0"},
            {acquire.coeff_edit, "0", "Coefficient must be a float between 0.000000 and 1.000000",
             "0.800"},
            {hardware.port_edit, "0", "BaseIO address must be an integer between 0 and 65535",
             "0x280"},
            {trigger.threshold_edit, "40000",
             "Trigger amplitude threshold must be a long integer between 0 and 32768", "16384"},
        };
        for (const Case& c : cases) {
            s->ui.messages.clear();
            // The field is enabled first, since a dialog may open some fields disabled.
            c.edit->setEnabled(true);
            c.edit->setText(c.text);
            // The field's top-level window is its dialog. The cast checks that every dialog here
            // is a ScopeDialog.
            auto* dialog = qobject_cast<ScopeDialog*>(c.edit->window());
            QVERIFY(dialog != nullptr);
            QVERIFY2(!dialog->ValidateField(c.edit), c.text);
            QCOMPARE(s->ui.messages.size(), size_t{1});
            QCOMPARE(QString::fromStdString(s->ui.messages[0]), QString(c.message));
            QCOMPARE(c.edit->text(), QString(c.restored));
        }
        // Good values are taken and shown the dialog's way.
        output.blocks_edit->setText("7");
        QVERIFY(output.ValidateField(output.blocks_edit));
        // With 4 channels and 7 blocks, the shown size is 4 * 128 * 7 * 2 = 7168.
        QCOMPARE(output.file_size->text(), QString::number(4 * 128 * 7 * 2));
        hardware.port_edit->setText("0x300");
        QVERIFY(hardware.ValidateField(hardware.port_edit));
        output.directory_edit->setText((dir_ / "missing").c_str());
        // A directory that does not exist is refused, and the field goes back to the output
        // directory set in Open.
        QVERIFY(!output.ValidateField(output.directory_edit));
        QCOMPARE(QString::fromStdString(s->ui.messages.back()),
                 QString("Working directory must already exist"));
        QCOMPARE(output.directory_edit->text(), QString::fromStdString(dir_.path().string()));
    }

    // Moving the focus away from a field validates it without any explicit call. The message
    // comes, the text is restored and the focus returns to the bad field.
    void FieldIsCheckedWhenItLosesTheFocus() {
        auto s = Open("SystemStatus = OFF\n" + Channels(4));
        QVERIFY(s);
        OutputDialog d(*s->frame);
        d.show();
        // The dialog is made the active window, or focus changes would not happen on the offscreen
        // platform.
        QApplication::setActiveWindow(&d);
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.blocks_edit->setFocus();
        QTRY_VERIFY(d.blocks_edit->hasFocus());
        d.blocks_edit->setText("5000");
        d.points_edit->setFocus();
        // Validation runs from the focus change in the event loop, so the message is waited for.
        QTRY_COMPARE(s->ui.messages.size(), size_t{1});
        QCOMPARE(QString::fromStdString(s->ui.messages[0]),
                 QString("Blocks per file must be an integer between 0 and 999"));
        QCOMPARE(d.blocks_edit->text(), QString("4"));
        QTRY_VERIFY(d.blocks_edit->hasFocus());
        // OK does nothing while the focused field is invalid.
        d.blocks_edit->setText("x");
        // accept with the focused field holding "x" leaves the dialog open and the blocks setting
        // at 4. reject then closes it.
        d.accept();
        QVERIFY(d.isVisible());
        QCOMPARE(s->app.settings().blocks, 4);
        d.reject();
    }

    // The three blocks share the frame's board state and run in order. The Acquire block's
    // expected rate uses the 2047 stored by the Hardware block.
    void BoardDialogsKeepRatesConsistent() {
        auto s = Open("SystemStatus = OFF\n" + Channels(4));
        QVERIFY(s);
        ZelkanScopeFrame& f = *s->frame;
        {
            HardwareDialog d(f);
            // 100000 per second: 100 ticks are exact.
            d.rate_edit->setText("100000");
            QVERIFY(d.ValidateField(d.rate_edit));
            // 100 ticks means 98 + 2. In binary, 98 = 64 + 32 + 2, so bits 6, 5 and 1 are checked.
            QCOMPARE(d.jp60(), 98);
            QVERIFY(d.bits[1]->isChecked() && d.bits[5]->isChecked() && d.bits[6]->isChecked());
            // Below the lowest rate: raised to it, the longest tick count.
            d.rate_edit->setText("1000");
            QVERIFY(d.ValidateField(d.rate_edit));
            // 4095 is the largest value the twelve bits hold. Clicking bit 11 clears 2048 from it,
            // which leaves 2047.
            QCOMPARE(d.jp60(), 4095);
            d.bits[11]->click();  // 2047 + 2 ticks
            QCOMPARE(d.jp60(), 2047);
            d.accept();
            QCOMPARE(s->zelkan().board().jp60_setting, 2047);
            QVERIFY2(s->ui.messages.empty(), s->ui.All().c_str());
        }
        {
            ChannelDialog d(f);
            for (QPushButton* b : d.findChildren<QPushButton*>()) {
                // "N&one" is the button's text with its mnemonic; clicking it clears every
                // channel.
                if (b->text() == "N&one") b->click();
            }
            d.accept();
            QCOMPARE(s->ui.messages.size(), size_t{1});
            QVERIFY(s->ui.messages[0].ends_with("\n\nMust select at least 1 active channel\n"));
            // The refused accept leaves the four channels of run.ini in place.
            QCOMPARE(s->app.settings().nchannels(), 4);
        }
        {
            AcquireDialog d(f);
            d.normalize->setChecked(true);
            d.coeff_edit->setText("0.9");
            QVERIFY(d.ValidateField(d.coeff_edit));
            // With normalize on, the scale follows as 1 - 0.9 = 0.100.
            QCOMPARE(d.scale_edit->text(), QString("0.100"));
            d.ncount_edit->setText("34");
            QVERIFY(d.ValidateField(d.ncount_edit));
            // With 4 channels, 2047 + 2 ticks and ncount + 1 = 35: 10,000,000 / (4 * 2049 * 35) =
            // 10,000,000 / 286,860, which shows as 34.860.
            const float rate = 10'000'000.0f / (4 * (2047 + 2) * 35);
            QCOMPARE(d.rate_edit->text(), QString::asprintf("%.3f", double(rate)));
            d.accept();
            QCOMPARE(s->zelkan().board().ncount, 34);
            QCOMPARE(s->zelkan().board().filter_scale, 0.1f);
        }
    }

    // Checks the contents list, topic dialogs looked up by title, the About title and the message
    // F2 posts.
    void HelpTopicsAndTheDebugMessage() {
        auto s = Open("SystemStatus = OFF\n" + Channels(2));
        QVERIFY(s);
        ZelkanScopeFrame& f = *s->frame;
        HelpContentsDialog contents(f);
        const char* titles[] = {"Scope Overview",          "Ini File Syntax Overview",
                                "ZELKAN Board Overview",   "Hardware Dialog Overview",
                                "Channel Dialog Overview", "Acquire Dialog Overview",
                                "Trigger Dialog Overview", "Output File Dialog Overview",
                                "Display Dialog Overview", "Help Contents Overview"};
        QCOMPARE(contents.list->count(), 10);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(contents.list->item(i)->text(), QString(titles[i]));
            // Each item carries two numbers in its data. For item i they are 403 + 2i and 404 +
            // 2i, so item 0 has 403 and 404, and item 9 has 421 and 422.
            QCOMPARE(contents.list->item(i)->data(Qt::UserRole).toInt(), 403 + 2 * i);
            QCOMPARE(contents.list->item(i)->data(Qt::UserRole + 1).toInt(), 404 + 2 * i);
        }
        HelpTopicDialog trigger(f, "Trigger Dialog Overview");
        QCOMPARE(trigger.windowTitle(), QString("Trigger Dialog Overview"));
        QVERIFY(trigger.text->isReadOnly());
        QVERIFY(!trigger.text->toPlainText().isEmpty());
        // An empty title matches no topic, and the dialog is titled "Unknown Help Topic".
        HelpTopicDialog unknown(f, "");
        QCOMPARE(unknown.windowTitle(), QString("Unknown Help Topic"));
        AboutDialog about(f);
        QCOMPARE(about.windowTitle(), QString("About Scope"));
        QTest::keyClick(&f, Qt::Key_F2);
        QCOMPARE(s->ui.messages.size(), size_t{1});
        QVERIFY(s->ui.messages[0].starts_with("LOGPIXELSY = "));
        QVERIFY(s->ui.messages[0].find(", VERTRES = ") != std::string::npos);
    }

    // With Interactive = OFF, OK must be disabled in the output, trigger and channel dialogs but
    // not in the graphics dialog. Help stays enabled.
    void InteractiveOffLeavesOnlyTheGraphicsDialogUsable() {
        auto s = Open("SystemStatus = OFF\nInteractive = OFF\n" + Channels(4));
        QVERIFY(s);
        ZelkanScopeFrame& f = *s->frame;
        // The zero timer fires inside exec's own event loop, so OK is read while the dialog is
        // open. reject then ends exec so the test can go on.
        auto ok_enabled_when_open = [](ScopeDialog& d) {
            bool enabled = true;
            QTimer::singleShot(0, &d, [&] {
                enabled = d.ok_button()->isEnabled();
                d.reject();
            });
            d.exec();
            return enabled;
        };
        OutputDialog output(f);
        TriggerDialog trigger(f);
        GraphicsDialog graphics(f);
        ChannelDialog channels(f);
        QVERIFY(!ok_enabled_when_open(output));
        QVERIFY(!ok_enabled_when_open(trigger));
        QVERIFY(!ok_enabled_when_open(channels));
        QVERIFY(ok_enabled_when_open(graphics));
        QVERIFY(output.help_button()->isEnabled());
    }

    // A dialog's position when closed is where the next instance of that dialog opens.
    void DialogReopensWhereItWasClosed() {
        auto s = Open("SystemStatus = OFF\n" + Channels(4));
        QVERIFY(s);
        ZelkanScopeFrame& f = *s->frame;
        QPoint closed_at;
        {
            GraphicsDialog first(f);
            QTimer::singleShot(0, &first, [&] {
                first.move(123, 77);
                // The position is read back after the move, so the check compares what the first
                // dialog really had, not the asked point.
                closed_at = first.pos();
                first.reject();
            });
            first.exec();
        }
        GraphicsDialog second(f);
        QPoint opened_at;
        QTimer::singleShot(0, &second, [&] {
            opened_at = second.pos();
            second.reject();
        });
        second.exec();
        QCOMPARE(opened_at, closed_at);
    }

    // Channels 3, 9 and 20 sit at list rows 0, 1 and 2, and only row 2 triggers. back and next
    // wrap round the three rows.
    void TriggerChannelsWrapAround() {
        auto s = Open(
            "SystemStatus = OFF\nChannel 3 = \"A\"\nChannel 9 = \"B\"\n"
            "Channel 20 = \"C\" Trigger = ON\n");
        QVERIFY(s);
        TriggerDialog d(*s->frame);
        QCOMPARE(d.current(), 0);
        QTest::mouseClick(d.back, Qt::LeftButton);
        QCOMPARE(d.current(), 2);
        QTest::mouseClick(d.next, Qt::LeftButton);
        QCOMPARE(d.current(), 0);
        QCOMPARE(d.list->count(), 3);
        // The text begins with the row index, "02", not the channel number 20.
        QCOMPARE(d.list->item(2)->text(), QString("02  C TRIGGER"));
        QCOMPARE(d.count->text(), QString("1 of 3"));
        // all_on sets every row to trigger, so the count goes from 1 to 3 of 3.
        QTest::mouseClick(d.all_on, Qt::LeftButton);
        QCOMPARE(d.count->text(), QString("3 of 3"));
        d.type_buttons[kTriggerThreshold]->setChecked(true);
        QVERIFY(d.threshold_edit->isEnabled());
        QVERIFY(!d.type_buttons[kTriggerDigitalSignal]->isEnabled());
        d.accept();
        QCOMPARE(s->app.settings().trigger_type, int(kTriggerThreshold));
        // After accept, triggers are stored by channel number. Channel 9, switched on by all_on,
        // is set.
        QVERIFY(s->app.settings().channels.trigger[9]);
    }

    // The subclass reports an overflow whenever overrun is set. The running application must stop,
    // show the error, enable Run again and be able to start anew.
    void OverrunStopsTheRunAndEnablesRunAgain() {
        struct Overrunning : ZelkanScopeApp {
            using ZelkanScopeApp::ZelkanScopeApp;
            int CheckOverflow() override { return overrun ? 1 : 0; }
            bool overrun = false;
        };
        // Built without Open, because the application has to be the subclass. ui is declared
        // first, since app keeps a reference to it.
        RecordingUi ui;
        Overrunning app(ui);
        WriteText(dir_ / "over.ini", "ForbidMultiple = OFF\nSystemStatus = OFF\n" + Channels(2));
        QVERIFY(app.Start({dir_ / "over.ini"}));
        ZelkanScopeFrame f(app);
        f.show();
        f.Run();
        QVERIFY(app.running);
        app.overrun = true;
        // The run is not stopped by the test: setting the flag alone must end it.
        QTRY_VERIFY(!app.running);
        QVERIFY(ui.messages.back().starts_with("Error occurred on "));
        QVERIFY(ui.messages.back().ends_with("\n\nA/D Overflow occurred.\n"));
        QVERIFY(f.action(kRun)->isEnabled());
        QVERIFY(!f.windowTitle().contains("Running"));
        app.overrun = false;
        f.Run();
        QVERIFY(app.running);
        f.Stop();
    }

    // Records the image before the run, then runs, resizes while recording and stops. It compares
    // pixels of the trace colour near the baselines of channel 0 and of the DC channel 3.
    void RunOnTheModelledBoardDrawsTheTraces() {
        zelkan::testing::ServiceProcess service({"--speed", "1"});
        QVERIFY(service.started());
        auto s = Open(Channels(4) +
                      "SamplingRate = 1000\nChBufPts = 200\nDisplayNbits = 12\n"
                      "DisplayAutoDC = ON\nOverflow = OFF\n");
        QVERIFY(s);
        ZelkanScopeFrame& f = *s->frame;
        PlotWidget& plot = f.plot();
        // copy() takes a separate image, so drawing during the run cannot change `before`.
        const QImage before = plot.image().copy();
        f.Run();
        QVERIFY2(s->app.running, s->ui.All().c_str());
        QTRY_VERIFY_WITH_TIMEOUT(f.cycle().buffers() >= 2, 60000);
        // Resized while recording: the layout follows and drawing goes on.
        f.resize(700, 450);
        // After the resize, the plot's image must reach the widget's new size.
        QTRY_COMPARE(plot.image().size(), plot.size());
        // Counting from here proves that three more buffers were drawn after the resize.
        const int64_t after_resize = f.cycle().buffers();
        QTRY_VERIFY_WITH_TIMEOUT(f.cycle().buffers() >= after_resize + 3, 60000);
        f.Stop();
        QVERIFY2(s->ui.messages.empty(), s->ui.All().c_str());
        // The sine of channel 0 moves away from its baseline: pixels above
        // and below it in the plot area now carry the trace colour.
        const QImage after = plot.image();
        const TraceLayout& l = plot.layout();
        const QRgb trace = SchemeFor(kBlue).trace.rgb();
        int above = 0;
        int below = 0;
        // At most the first 800 columns of the plot area are scanned.
        for (int x = l.x0; x < l.x0 + std::min(l.plot_width, 800); ++x) {
            // Rows from half a spacing above the baseline down to two above it. The band from
            // baseline - 1 to baseline + 1 is skipped, so a flat line does not count. With spacing
            // 40 and baseline 100, this scans rows 80 to 98, and then 102 to 119 below.
            for (int y = l.baseline[0] - l.spacing / 2; y < l.baseline[0] - 1; ++y) {
                // Only pixels that took the trace colour during the run are counted.
                above += after.pixel(x, y) == trace && before.pixel(x, y) != trace;
            }
            for (int y = l.baseline[0] + 2; y < l.baseline[0] + l.spacing / 2; ++y) {
                below += after.pixel(x, y) == trace && before.pixel(x, y) != trace;
            }
        }
        QVERIFY2(above > 20 && below > 20,
                 qPrintable(QString("above %1 below %2").arg(above).arg(below)));
        // The DC channel lies on its baseline.
        int off_line = 0;
        for (int x = l.x0; x < l.x0 + l.plot_width; ++x) {
            for (int y = l.baseline[3] - l.spacing / 2; y < l.baseline[3] + l.spacing / 2; ++y) {
                // Every row within half a spacing of baseline 3, except the baseline itself, must
                // be free of the trace colour.
                off_line += y != l.baseline[3] && after.pixel(x, y) == trace;
            }
        }
        QCOMPARE(off_line, 0);
    }
};

}  // namespace talvor::scope

// Generates main, which builds the application object and runs the private slots of ScopeGuiTest
// in declaration order.
QTEST_MAIN(talvor::scope::ScopeGuiTest)
#include "gui_test.moc"
