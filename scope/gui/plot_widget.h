#pragma once
// The trace display: titles, baselines and one polyline per shown trace,
// drawn into an image that the widget shows. During acquisition only the
// changed polylines are erased and redrawn.

#include <QFont>
#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

#include "scope/app/scope_app.h"
#include "scope/display/trace_layout.h"

namespace talvor::scope {

struct ColorScheme {
    QColor background, baseline, title, trace;
};
ColorScheme SchemeFor(int32_t display_color);

class PlotWidget : public QWidget {
    Q_OBJECT
  public:
    PlotWidget(ScopeApp& app, QWidget* parent = nullptr);

    // Recomputes spacing, font, title column, baselines and clip limits for
    // the current size and settings; the next drawing is a full one.
    void Relayout();
    // Clip limits only (the clipping toggle).
    void UpdateClipLimits();
    // Background, titles, baselines and all traces.
    void FullPaint();
    // The traces: a full redraw when one is due, else incremental.
    void DrawTraces();

    const TraceLayout& layout() const { return layout_; }
    int plot_width() const { return layout_.plot_width; }
    const QImage& image() const { return image_; }
    bool full_redraw = true;
    // Called after every layout (the frame sets its scroll bars).
    std::function<void()> laid_out;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    bool HistoryUsable() const;
    void ComputeAll();
    void ChooseFont();

    ScopeApp& app_;
    TraceLayout layout_;
    QImage image_;
    QFont font_;
    int font_height_ = 0;
    int line_height_ = 0;
    int title_width_ = 0;
    ColorScheme scheme_;
    // Per shown trace: the ys drawn last and the ys to draw now.
    std::vector<std::vector<int>> previous_;
    std::vector<std::vector<int>> current_;
};

}  // namespace talvor::scope
