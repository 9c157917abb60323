#pragma once
// The trace display: titles, baselines and one polyline per shown trace,
// drawn into an image that the widget shows. During acquisition only the
// changed polylines are erased and redrawn.

#include <QFont>
#include <QImage>
#include <QPolygon>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "scope/app/scope_app.h"
#include "scope/display/trace_layout.h"
#include "scope/display/zoom.h"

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

    // Zoom: history samples a pixel column shows (1: the plain view).
    double samples_per_pixel() const { return samples_per_pixel_; }
    void set_samples_per_pixel(double spp) { samples_per_pixel_ = spp; }
    // Samples the plot shows at the current zoom.
    int visible_samples() const { return VisibleSampleCount(plot_width(), samples_per_pixel_); }
    // The visible window: its first sample (from the oldest of the
    // history), how many are shown, and where the oldest lies in a row.
    int first_sample() const;
    int shown_samples() const;
    int oldest_position() const;
    // Rows of the traces on screen.
    int shown_traces() const;
    bool HistoryUsable() const;

    // Overlays drawn over the traces (never into the traces' image, so the
    // incremental drawing is untouched).
    bool show_axes = false;  // grid lines under the traces, labels over them
    bool show_cursors = false;
    bool show_trigger_mark = false;
    // The cursors, as history samples; placed when first shown.
    int cursor_a = -1;
    int cursor_b = -1;
    void PlaceCursorsIfUnset();
    // The cursors' figures for the traces on screen.
    std::string CursorText(int k) const;
    std::string CursorHeader() const;
    // Where the held trigger mark is drawn, or -1.
    int TriggerMarkX() const;
    // Asked of the frame: zoom by steps about a plot column.
    std::function<void(int steps, int column)> zoom_requested;
    // The overlays changed (the frame repaints its panels).
    std::function<void()> cursors_moved;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

  private:
    void ComputeAll();
    void ChooseFont();
    void DrawAxes(QPainter& p);
    void DrawGrid(QPainter& p);
    // Columns of the time ticks (with their seconds and step when asked)
    // and, per trace on screen, the rows of its amplitude ticks with their
    // counts from the DC offset.
    std::vector<int> TimeTickXs(std::vector<double>* seconds, double* step) const;
    std::vector<std::pair<int, double>> AmplitudeTicks(int k) const;
    static constexpr int kLabelPixels = 14;
    void DrawCursors(QPainter& p);
    void DrawTriggerMark(QPainter& p);
    int SampleAtX(int x) const;
    int XOfSample(int sample) const;

    ScopeApp& app_;
    TraceLayout layout_;
    QImage image_;
    QFont font_;
    int font_height_ = 0;
    int line_height_ = 0;
    int title_width_ = 0;
    ColorScheme scheme_;
    // Per shown trace: the polyline drawn last and the one to draw now.
    std::vector<QPolygon> previous_;
    std::vector<QPolygon> current_;
    std::vector<int> ys_;
    double samples_per_pixel_ = 1.0;
    int grabbed_cursor_ = 0;  // 1 or 2 while dragged
};

}  // namespace talvor::scope
