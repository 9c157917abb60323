#pragma once
// scope's main window: menus, accelerators, status bar, scroll bars, the
// trace display and the acquisition timer. Board work goes through the
// application's hooks (by way of the acquisition cycle), never from here.

#include <QHash>
#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>

#include "scope/app/acquisition_cycle.h"
#include "scope/app/scope_app.h"
#include "scope/gui/view_options.h"

class QAction;
class QScrollBar;

namespace talvor::scope {

class PlotWidget;
class MeasurementsPanel;
class SpectrumWindow;

// Menu command ids, kept for what they identify.
enum Command {
    kRun = 32771,
    kStop,
    kExit,
    kReadIni,
    kWriteIni,
    kHardware,
    kChannel,
    kAcquisition,
    kTrigger,
    kOutput,
    kDisplay,
    kClipping,
    kAutoDc,
    kUpdateDc,
    kPlotTraces,
    kContents,
    kAbout,
    kDebugInfo,
    // The added views, after the commands above.
    kAxes,
    kMeasurements,
    kSpectrum,
    kCursors,
    kTriggerMark,
    kZoomIn,
    kZoomOut,
    kZoomFit,
    kSavePicture,
    kSingleShot,
    kStatusBar = 59393,
};

// Scroll request for a released scroll-bar thumb (beside QAbstractSlider's).
inline constexpr int kThumbRelease = 100;

inline constexpr char kIdlePrompt[] = "Press - + or < > keys to change amplitude";

class ScopeFrame : public QMainWindow, public CycleHost {
    Q_OBJECT
  public:
    explicit ScopeFrame(ScopeApp& app);
    ~ScopeFrame() override;

    // CycleHost
    bool StartTimer(int interval_ms) override;
    void StopTimer() override;
    void DrawNewData() override;
    void UpdateTitle() override;

    ScopeApp& app() { return app_; }
    AcquisitionCycle& cycle() { return *cycle_; }
    PlotWidget& plot() { return *plot_; }
    QAction* action(Command id) const { return actions_.value(id); }
    QScrollBar* horizontal_bar() const { return hbar_; }
    QScrollBar* vertical_bar() const { return vbar_; }
    // Remembered dialog places, by dialog id, for the whole run.
    QHash<int, QRect>& dialog_places() { return dialog_places_; }

    // The commands, callable from tests as from the menus.
    void Run();
    void Stop();
    // False when the window stays open.
    bool Exit();
    void ExitCommand();
    void ReadSettings();
    void WriteSettings();
    void ToggleClipping();
    void ToggleAutoDc();
    void UpdateDcOffset();
    void ToggleStatusBar();
    void TogglePlot();
    void ShowHelpContents();
    void ShowAbout();
    void ShowDebugInfo();
    void TriggerDialog();
    void OutputDialog();
    void DisplayDialog();
    virtual void HardwareDialog();
    virtual void ChannelDialog();
    virtual void AcquireDialog();

    // After settings changed in a dialog or a file: sizes, layout, bars.
    void ApplySettings();
    void SetScrollBars();
    void ScrollHorizontal(int action);
    void ScrollVertical(int action);
    // The amplitude keys: positive steps make traces larger.
    void ChangeAmplitude(int steps);

    // The added views. `remember` keeps the choice for the next start.
    const ViewOptions& views() const { return views_; }
    void SetViews(const ViewOptions& views, bool remember);
    MeasurementsPanel& measurements() { return *measurements_; }
    SpectrumWindow& spectrum() { return *spectrum_; }
    // Zoom by steps (positive: closer) keeping the sample under `column`
    // of the plot in place; fit shows the whole history.
    void Zoom(int steps, int column);
    void ZoomFit();
    // The trace window as drawn (with the measurements beside it), and the
    // spectrum below it when shown.
    QImage ViewPicture();
    bool SavePictureTo(const std::string& path);
    void SavePicture();
    // The panels follow new data at most a few times a second, and at
    // once when `now`.
    void RefreshViews(bool now);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QAction* AddAction(QMenu* menu, Command id, const QString& text, const QKeySequence& key,
                       const QString& prompt, void (ScopeFrame::*slot)());
    QAction* AddViewAction(QMenu* menu, Command id, const QString& text, const QKeySequence& key,
                           const QString& prompt, const std::function<void()>& slot);
    void UpdateActions();
    void RedrawIfStopped();
    // Exit's questions: false when the window is to stay open.
    bool MayClose();

    ScopeApp& app_;
    std::unique_ptr<AcquisitionCycle> cycle_;
    PlotWidget* plot_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    QTimer timer_;
    QHash<int, QAction*> actions_;
    QHash<int, QRect> dialog_places_;
    bool closing_ = false;
    MeasurementsPanel* measurements_ = nullptr;
    SpectrumWindow* spectrum_ = nullptr;
    ViewOptions views_;
    int64_t last_refresh_ms_ = -1000000;
};

}  // namespace talvor::scope
