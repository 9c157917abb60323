#pragma once
// The spectrum window: the magnitude spectrum in dB of one chosen trace's
// history, with a frequency axis, redrawn as buffers arrive.

#include <QComboBox>
#include <QWidget>
#include <functional>

#include "scope/app/scope_app.h"
#include "scope/display/spectrum.h"

namespace talvor::scope {

// The painted spectrum; also drawn into pictures.
class SpectrumPlot : public QWidget {
    Q_OBJECT
  public:
    explicit SpectrumPlot(QWidget* parent = nullptr);
    void SetSpectrum(Spectrum spectrum, QString title);
    const Spectrum& spectrum() const { return spectrum_; }
    // Paints the spectrum into `rect` of any painter.
    void Draw(QPainter& p, const QRect& rect) const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    Spectrum spectrum_;
    QString title_;
};

class SpectrumWindow : public QWidget {
    Q_OBJECT
  public:
    SpectrumWindow(ScopeApp& app, QWidget* parent);
    // New data or new channels: recompute for the chosen trace.
    void Refresh();
    // The choice of trace: a row of the history (channel list order).
    int chosen_row() const;
    void set_chosen_row(int row);
    SpectrumPlot& plot() { return *plot_; }
    QComboBox& choice() { return *choice_; }
    // The window was closed by the user.
    std::function<void()> closed;

  protected:
    void closeEvent(QCloseEvent*) override;

  private:
    void FillChoices();
    ScopeApp& app_;
    QComboBox* choice_;
    SpectrumPlot* plot_;
    std::vector<int32_t> listed_;
};

}  // namespace talvor::scope
