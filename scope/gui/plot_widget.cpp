/*
 * Draws the traces into an offscreen image that paintEvent copies to the screen, then paints axes,
 * trigger mark and cursors over it. Relayout runs on every resize: it lays out twice so the font
 * and title column can follow the spacing, keeps zoom and first sample within the history, resizes
 * the image and ends in FullPaint. FullPaint draws background, titles and baselines, then calls
 * DrawTraces. DrawTraces turns each shown trace's visible window into a polyline and either
 * repaints the plot area or erases the last polylines by redrawing them in the background colour.
 * previous_ holds what was drawn, and full_redraw forces the complete path.
 */
#include "scope/gui/plot_widget.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <utility>

#include "scope/display/trace_points.h"

namespace talvor::scope {

// Colours in the order background, baseline, title, trace; any other value gets a black background
// with green traces.
ColorScheme SchemeFor(int32_t display_color) {
    switch (display_color) {
        case kMonochrome:
            return {QColor(0, 0, 0), QColor(192, 192, 192), QColor(192, 192, 192),
                    QColor(255, 255, 255)};
        case kBlue:
            return {QColor(0, 0, 128), QColor(128, 128, 128), QColor(255, 255, 255),
                    QColor(0, 255, 255)};
        case kBrown:
            return {QColor(128, 0, 0), QColor(128, 128, 128), QColor(255, 255, 0),
                    QColor(255, 255, 255)};
        default:
            return {QColor(0, 0, 0), QColor(128, 128, 128), QColor(0, 128, 0), QColor(0, 255, 0)};
    }
}

PlotWidget::PlotWidget(ScopeApp& app, QWidget* parent) : QWidget(parent), app_(app) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(100, 60);
}

// The font height follows the trace spacing, clamped between 2 and 20 points at the screen's
// logical DPI. At 96 DPI that is 2 to 26 pixels, so a spacing of 40 gives 26. Heights under 8
// points pick "Small Fonts". The font is rebuilt only when the height changes, but line height and
// title width are measured on every call.
void PlotWidget::ChooseFont() {
    const int dpi = std::max(1, logicalDpiY());
    const int smallest = dpi * 2 / 72;
    const int largest = dpi * 20 / 72;
    const int height = std::clamp(layout_.spacing, smallest, largest);
    if (height != font_height_) {
        font_height_ = height;
        font_ = QFont(dpi * 8 / 72 > height ? "Small Fonts" : "Arial");
        font_.setStyleHint(QFont::SansSerif);
        font_.setWeight(QFont::Normal);
        font_.setPixelSize(std::max(1, height));
    }
    const QFontMetrics metrics(font_);
    line_height_ = metrics.height() + metrics.leading();
    // The widest title across every listed channel, not only the shown ones, so scrolling traces
    // does not move the plot's left edge.
    title_width_ = 0;
    const ChannelTables& c = app_.settings().channels;
    for (int32_t n : c.list) {
        title_width_ =
            std::max(title_width_, metrics.horizontalAdvance(QString::fromStdString(c.title[n])));
    }
}

void PlotWidget::Relayout() {
    const GeneralSettings& s = app_.settings();
    LayoutInput in;
    in.height = height();
    in.width = width();
    in.ntraces = s.display_ntraces;
    in.nchannels = s.nchannels();
    in.clipping = s.display_clipping != 0;
    // The spacing decides the font and the font the title column: measure
    // the spacing first, then lay out with the titles' width.
    layout_ = ComputeLayout(in);
    ChooseFont();
    in.title_width = title_width_;
    layout_ = ComputeLayout(in);
    GeneralSettings& settings = app_.settings();
    // A zoom outlives a change of history or size, within its new limits.
    if (samples_per_pixel_ != 1.0)
        samples_per_pixel_ =
            ZoomedSamplesPerPixel(samples_per_pixel_, 0, app_.trace_points(), plot_width());
    // The first sample is clamped so a smaller plot or history does not leave the window running
    // past the end of the history.
    settings.display_first_sample = std::clamp(
        settings.display_first_sample, 0, LastFirstSample(app_.trace_points(), visible_samples()));
    app_.set_screen_width(plot_width());
    scheme_ = SchemeFor(s.display_color);
    if (image_.size() != size()) {
        // The image is at least 1×1 so it is never null; it is recreated only when the size
        // changes.
        image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    }
    // Old polylines belong to the previous layout, so none are erased, and the next drawing
    // repaints everything.
    previous_.clear();
    current_.clear();
    full_redraw = true;
    if (laid_out) laid_out();
    FullPaint();
}

// With clipping, each trace is limited to its band, baseline ± half the spacing: spacing 40 and
// baseline 100 give 80..120. Without it, the whole widget height is allowed.
void PlotWidget::UpdateClipLimits() {
    const GeneralSettings& s = app_.settings();
    const int half = layout_.spacing / 2;
    for (size_t i = 0; i < layout_.baseline.size(); ++i) {
        layout_.clip_low[i] = s.display_clipping ? layout_.baseline[i] - half : 0;
        layout_.clip_high[i] =
            s.display_clipping ? layout_.baseline[i] + half : std::max(0, layout_.height - 1);
    }
}

bool PlotWidget::HistoryUsable() const {
    // Usable means data_valid and a history of at least nchannels × trace_points samples; a zero
    // for either gives false.
    const int64_t needed = int64_t{app_.settings().nchannels()} * app_.trace_points();
    return app_.data_valid && needed > 0 &&
           static_cast<int64_t>(app_.trace_history().size()) >= needed;
}

int PlotWidget::first_sample() const {
    return app_.settings().display_first_sample;
}

int PlotWidget::shown_samples() const {
    const int length = app_.trace_points();
    const int first = first_sample();
    // The window is cut at the history's end: length 1000, first 900 and 300 visible give 100
    // shown.
    return std::max(0, std::min(first + visible_samples(), length) - first);
}

int PlotWidget::oldest_position() const {
    // Asking VisibleStart for first sample 0 gives the row position of the oldest sample.
    return VisibleStart(app_.block_index(), app_.settings().ch_buf_pts, 0, app_.trace_points());
}

int PlotWidget::shown_traces() const {
    const GeneralSettings& s = app_.settings();
    // Near the end of the channel list fewer traces than display_ntraces are shown: 16 channels
    // from trace 12 with 8 requested gives 4.
    return std::max(0, std::min(s.display_ntraces, s.nchannels() - s.display_first_trace));
}

void PlotWidget::ComputeAll() {
    const GeneralSettings& s = app_.settings();
    const int length = app_.trace_points();
    const int first = s.display_first_sample;
    const int count = shown_samples();
    const int start = VisibleStart(app_.block_index(), s.ch_buf_pts, first, length);
    const int shown = shown_traces();
    current_.resize(shown);
    std::vector<TracePoint> points;
    for (int k = 0; k < shown; ++k) {
        const int row = s.display_first_trace + k;
        const int32_t* samples = app_.trace_history().data() + int64_t{row} * length;
        QPolygon& polygon = current_[k];
        // At zoom 1 each sample is one pixel column, so only y values are computed and x is x0
        // plus the index; any other zoom has ComputeTracePoints choose both x and y.
        if (samples_per_pixel_ == 1.0) {
            // The plain view: one sample a pixel.
            ComputeTraceYs(samples, length, start, count, app_.dc_offsets()[row], s.display_shift,
                           layout_.baseline[k], layout_.clip_low[k], layout_.clip_high[k], ys_);
            polygon.resize(static_cast<int>(ys_.size()));
            for (int l = 0; l < static_cast<int>(ys_.size()); ++l)
                polygon.setPoint(l, layout_.x0 + l, ys_[l]);
            continue;
        }
        const TraceScale scale{app_.dc_offsets()[row], s.display_shift, layout_.baseline[k],
                               layout_.clip_low[k], layout_.clip_high[k]};
        ComputeTracePoints(samples, length, start, count, samples_per_pixel_, layout_.x0, scale,
                           points);
        polygon.resize(static_cast<int>(points.size()));
        for (int l = 0; l < static_cast<int>(points.size()); ++l)
            polygon.setPoint(l, points[l].x, points[l].y);
    }
}

void PlotWidget::DrawTraces() {
    // Even with nothing to draw, a repaint is scheduled so the overlays still update.
    if (image_.isNull() || !HistoryUsable()) {
        update();
        return;
    }
    ComputeAll();
    QPainter p(&image_);
    const int shown = static_cast<int>(current_.size());
    // A change in trace count leaves previous_ without a polyline for each trace, so the whole
    // plot area is repainted. The fill starts at x0, which keeps the titles.
    if (full_redraw || previous_.size() != current_.size()) {
        full_redraw = false;
        p.fillRect(layout_.x0, 0, layout_.plot_width, layout_.height, scheme_.background);
        p.setPen(scheme_.baseline);
        for (int k = 0; k < shown; ++k) {
            p.drawLine(layout_.x0, layout_.baseline[k], layout_.x1 + 1, layout_.baseline[k]);
        }
        if (show_axes) DrawGrid(p);
        p.setPen(scheme_.trace);
        for (int k = 0; k < shown; ++k) p.drawPolyline(current_[k]);
    } else if (show_axes) {
        // Erase everything first, then grid and baselines, then the traces:
        // the grid stays whole under them.
        p.setPen(scheme_.background);
        for (int k = 0; k < shown; ++k) p.drawPolyline(previous_[k]);
        p.setPen(scheme_.baseline);
        for (int k = 0; k < shown; ++k)
            p.drawLine(layout_.x0, layout_.baseline[k], layout_.x1 + 1, layout_.baseline[k]);
        DrawGrid(p);
        p.setPen(scheme_.trace);
        for (int k = 0; k < shown; ++k) p.drawPolyline(current_[k]);
    } else {
        // Without a grid each trace is erased, its baseline restored where the erase cut it, and
        // its new polyline drawn, one trace at a time.
        for (int k = 0; k < shown; ++k) {
            p.setPen(scheme_.background);
            p.drawPolyline(previous_[k]);
            p.setPen(scheme_.baseline);
            p.drawLine(layout_.x0, layout_.baseline[k], layout_.x1 + 1, layout_.baseline[k]);
            p.setPen(scheme_.trace);
            p.drawPolyline(current_[k]);
        }
    }
    // The polylines just drawn become the ones to erase next time.
    previous_.swap(current_);
    update();
}

void PlotWidget::FullPaint() {
    if (image_.isNull()) return;
    const GeneralSettings& s = app_.settings();
    // Plotting switched off while recording: the picture stays as it was.
    if (app_.running && !s.display_data) return;
    scheme_ = SchemeFor(s.display_color);
    {
        QPainter p(&image_);
        p.fillRect(image_.rect(), scheme_.background);
        p.setFont(font_);
        p.setPen(scheme_.title);
        // The same count as shown_traces.
        const int shown =
            std::max(0, std::min(s.display_ntraces, s.nchannels() - s.display_first_trace));
        const QFontMetrics metrics(font_);
        for (int k = 0; k < shown; ++k) {
            const int number = s.channels.list[s.display_first_trace + k];
            // The title is centred on its baseline: half a line up gives the line's top, and the
            // ascent places the text there.
            p.drawText(10, layout_.baseline[k] - line_height_ / 2 + metrics.ascent(),
                       QString::fromStdString(s.channels.title[number]));
        }
        p.setPen(scheme_.baseline);
        for (int k = 0; k < shown; ++k) {
            p.drawLine(layout_.x0, layout_.baseline[k], layout_.x1 + 1, layout_.baseline[k]);
        }
    }
    // Clearing previous_ and setting full_redraw makes DrawTraces take its complete path over the
    // freshly painted background.
    full_redraw = true;
    previous_.clear();
    DrawTraces();
    update();
}

void PlotWidget::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (image_.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // Only the damaged region is copied; the overlays are painted on every call, never into the
    // image.
    p.drawImage(event->rect(), image_, event->rect());
    if (show_axes) DrawAxes(p);
    if (show_trigger_mark) DrawTriggerMark(p);
    if (show_cursors) DrawCursors(p);
}

void PlotWidget::resizeEvent(QResizeEvent*) {
    Relayout();
}

}  // namespace talvor::scope
