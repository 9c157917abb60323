// What the plot draws over the traces when asked: time axis, amplitude
// ticks and grid, the trigger mark and two cursors with their figures;
// and the mouse: cursors by button, zoom by Ctrl+wheel.
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "rondel/text_format.h"
#include "scope/display/axis_ticks.h"
#include "scope/display/cursor_readout.h"
#include "scope/gui/plot_widget.h"

namespace talvor::scope {
namespace {

const QColor kCursorA(255, 160, 0);
const QColor kCursorB(255, 0, 255);
const QColor kTriggerMark(255, 64, 64);

QFont LabelFont(const QFont& base) {
    QFont f = base;
    f.setFamily("Arial");
    f.setPixelSize(11);
    return f;
}

}  // namespace

// Inverse of XOfSample: sample = first + (x - x0) * spp, rounded and clamped to the history. For
// example, first 200, x0 50, spp 2.5 and x 90 give 200 + 40 * 2.5 = 300.
int PlotWidget::SampleAtX(int x) const {
    const int last = std::max(0, app_.trace_points() - 1);
    const double sample = first_sample() + (x - layout_.x0) * samples_per_pixel_;
    return std::clamp(static_cast<int>(std::lround(sample)), 0, last);
}

// The result can fall outside the plot area; callers compare it against x0 and x1 themselves.
int PlotWidget::XOfSample(int sample) const {
    return layout_.x0 + static_cast<int>(std::lround(
                            ColumnOfSample(sample - first_sample(), samples_per_pixel_)));
}

// Times are seconds from the oldest history sample, from the window's start t0 to its end t1. It
// aims for about one tick per 90 pixels and at least 2, so a 900-pixel plot allows 10. Ticks that
// land outside x0..x1 are dropped, and seconds stays parallel to the returned columns. A rate that
// is zero, negative or NaN gives no ticks.
std::vector<int> PlotWidget::TimeTickXs(std::vector<double>* seconds, double* step) const {
    std::vector<int> xs;
    const double rate = app_.settings().sampling_rate;
    if (!(rate > 0)) return xs;
    const double t0 = first_sample() / rate;
    const double t1 = (first_sample() + layout_.plot_width * samples_per_pixel_) / rate;
    const int most = std::max(2, layout_.plot_width / 90);
    if (step != nullptr) *step = NiceStep(t1 - t0, most);
    for (double t : NiceTicks(t0, t1, most)) {
        const int x =
            layout_.x0 +
            static_cast<int>(std::lround((t * rate - first_sample()) / samples_per_pixel_));
        if (x < layout_.x0 || x > layout_.x1) continue;
        xs.push_back(x);
        if (seconds != nullptr) seconds->push_back(t);
    }
    return xs;
}

// Each trace's band is spacing pixels tall and centred on its baseline, and a pixel stands for
// 2^display_shift counts. With spacing 60 and shift 4, half is 30, a pixel is 16 counts, and the
// range is ±480 with at most 30/14 = 2 ticks. A tick of d counts sits d/16 pixels above the
// baseline. Bands shorter than 2 * kLabelPixels get no ticks.
std::vector<std::pair<int, double>> PlotWidget::AmplitudeTicks(int k) const {
    std::vector<std::pair<int, double>> ticks;
    const int half = layout_.spacing / 2;
    if (half < kLabelPixels) return ticks;
    const double counts_a_pixel = std::ldexp(1.0, app_.settings().display_shift);
    const double range = half * counts_a_pixel;
    for (double d : NiceTicks(-range, range, std::max(1, half / kLabelPixels))) {
        ticks.push_back(
            {layout_.baseline[k] - static_cast<int>(std::lround(d / counts_a_pixel)), d});
    }
    return ticks;
}

void PlotWidget::DrawGrid(QPainter& p) {
    // Drawn into the traces' image under the traces, so a trace on a grid
    // line stays whole.
    QColor grid = scheme_.baseline;
    // The grid is made translucent so it stays fainter than the baselines it shares colours with.
    grid.setAlpha(110);
    p.setPen(QPen(grid, 1, Qt::DotLine));
    for (int x : TimeTickXs(nullptr, nullptr)) p.drawLine(x, 0, x, layout_.height - 1);
    for (int k = 0; k < shown_traces(); ++k) {
        // The zero tick is skipped because it lies on the baseline, which is drawn separately.
        for (const auto& [y, d] : AmplitudeTicks(k))
            if (d != 0) p.drawLine(layout_.x0, y, layout_.x1, y);
    }
}

void PlotWidget::DrawAxes(QPainter& p) {
    const GeneralSettings& s = app_.settings();
    p.setFont(LabelFont(font_));
    const QFontMetrics metrics(p.font());
    const int bottom = layout_.height - 1;
    p.setPen(scheme_.title);
    // Time: seconds from the oldest sample of the history.
    std::vector<double> seconds;
    double step = 0;
    const std::vector<int> xs = TimeTickXs(&seconds, &step);
    for (size_t i = 0; i < xs.size(); ++i) {
        // Each label sits just right of its tick and above the bottom edge; passing the common
        // step gives all labels the same precision.
        p.drawText(xs[i] + 3, bottom - metrics.descent() - 1,
                   QString::fromStdString(FormatSeconds(seconds[i], step)));
    }
    // Amplitude: counts about each trace's DC offset, in its own band.
    for (int k = 0; k < shown_traces(); ++k) {
        const int row = s.display_first_trace + k;
        // Labels give absolute counts, the DC offset plus the tick's distance, right-aligned 2
        // pixels inside the plot's right edge; with no offsets they count from 0.
        const int32_t dc = app_.dc_offsets().empty() ? 0 : app_.dc_offsets()[row];
        for (const auto& [y, d] : AmplitudeTicks(k)) {
            const QString label = QString::number(static_cast<long long>(std::llround(dc + d)));
            p.drawText(layout_.x1 - metrics.horizontalAdvance(label) - 2, y - 2, label);
        }
    }
}

// trigger_mark is a position in the circular row, so subtracting oldest_position turns it into a
// sample from the oldest. Adding length keeps the value non-negative before the modulo: with
// length 1000, oldest 700 and mark 100, the result is (100 - 700 + 1000) % 1000 = 400. It returns
// -1 when there is no mark, no history, or the sample is outside the visible window.
int PlotWidget::TriggerMarkX() const {
    const int mark = app_.trigger_mark();
    const int length = app_.trace_points();
    if (mark < 0 || length <= 0 || !HistoryUsable()) return -1;
    const int sample = (mark - oldest_position() + length) % length;
    if (sample < first_sample() || sample >= first_sample() + shown_samples()) return -1;
    return XOfSample(sample);
}

void PlotWidget::DrawTriggerMark(QPainter& p) {
    const int x = TriggerMarkX();
    if (x < 0) return;
    p.setPen(QPen(kTriggerMark, 1, Qt::DashLine));
    p.drawLine(x, 0, x, layout_.height - 1);
    p.setFont(LabelFont(font_));
    p.drawText(x + 3, 12, "T");
}

void PlotWidget::PlaceCursorsIfUnset() {
    // Both cursors are placed again when either is unset, and only once a usable history gives a
    // window to place them in.
    if ((cursor_a >= 0 && cursor_b >= 0) || !HistoryUsable()) return;
    const int last = std::max(0, app_.trace_points() - 1);
    const int shown = std::max(1, shown_samples());
    // A quarter and three quarters into the visible window: with first 0 and 800 shown, A goes to
    // 200 and B to 600.
    cursor_a = std::clamp(first_sample() + shown / 4, 0, last);
    cursor_b = std::clamp(first_sample() + shown * 3 / 4, 0, last);
}

std::string PlotWidget::CursorHeader() const {
    // Without trace rows the readout carries only times. A step of a thousandth of |dt|, but never
    // below 1e-6 s, formats every time with the resolution the gap needs.
    const CursorReadout r =
        ReadCursors(cursor_a, cursor_b, app_.settings().sampling_rate, {}, 0, 0);
    const double step = std::max(std::fabs(r.dt), 1e-6) / 1000;
    std::string text = "A " + FormatSeconds(r.time_a, step) + "   B " +
                       FormatSeconds(r.time_b, step) + "   dt " + FormatSeconds(r.dt, step);
    text += "   1/dt " + (r.inverse_dt ? FormatHertz(std::fabs(*r.inverse_dt)) : std::string("-"));
    return text;
}

std::string PlotWidget::CursorText(int k) const {
    const GeneralSettings& s = app_.settings();
    const int length = app_.trace_points();
    // This returns empty text, so no readout, for an unusable history or a k outside the shown
    // traces.
    if (!HistoryUsable() || k < 0 || k >= shown_traces()) return {};
    const int32_t* row = app_.trace_history().data() + int64_t{s.display_first_trace + k} * length;
    const int32_t* rows[] = {row};
    // Only this trace's row is read, with its length and oldest position, so the circular history
    // can be mapped to the cursors' samples.
    const CursorReadout r =
        ReadCursors(cursor_a, cursor_b, s.sampling_rate, rows, length, oldest_position());
    return rondel::Format("A %d  B %d", r.values[0].at_a, r.values[0].at_b);
}

void PlotWidget::DrawCursors(QPainter& p) {
    PlaceCursorsIfUnset();
    // Cursors stay unset until a usable history exists, and until then nothing is drawn.
    if (cursor_a < 0 || cursor_b < 0) return;
    const int bottom = layout_.height - 1;
    const struct {
        int sample;
        QColor colour;
        const char* name;
    } cursors[] = {{cursor_a, kCursorA, "A"}, {cursor_b, kCursorB, "B"}};
    p.setFont(LabelFont(font_));
    const QFontMetrics metrics(p.font());
    for (const auto& c : cursors) {
        const int x = XOfSample(c.sample);
        // A cursor outside the visible window draws no line, but the header below still reports
        // it.
        if (x < layout_.x0 || x > layout_.x1) continue;
        p.setPen(QPen(c.colour, 1));
        p.drawLine(x, 0, x, bottom);
        p.drawText(x + 3, bottom - metrics.height() - 2, c.name);
    }
    // The figures: on a dark strip so they read over any trace.
    const QString header = QString::fromStdString(CursorHeader());
    const QRect strip(layout_.x0 + 2, 2, metrics.horizontalAdvance(header) + 8,
                      metrics.height() + 2);
    p.fillRect(strip, QColor(0, 0, 0, 170));
    p.setPen(Qt::white);
    p.drawText(strip.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, header);
    if (!HistoryUsable()) return;
    for (int k = 0; k < shown_traces(); ++k) {
        const QString text = QString::fromStdString(CursorText(k));
        const int width = metrics.horizontalAdvance(text) + 8;
        const int top = layout_.baseline[k] - layout_.spacing / 2 + 1;
        // Each trace's box sits at the top of its band, pushed below the header strip so the first
        // trace's box never covers it.
        const QRect box(layout_.x1 - width - 60, std::max(top, strip.bottom() + 2), width,
                        metrics.height() + 1);
        p.fillRect(box, QColor(0, 0, 0, 150));
        p.setPen(Qt::white);
        p.drawText(box.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

void PlotWidget::mousePressEvent(QMouseEvent* event) {
    if (!show_cursors) return QWidget::mousePressEvent(event);
    PlaceCursorsIfUnset();
    const int x = static_cast<int>(event->position().x());
    // A press within 4 pixels of a cursor grabs it, with A checked first so A wins when both are
    // that close. Elsewhere the right button takes B and any other button takes A.
    if (std::abs(x - XOfSample(cursor_a)) <= 4) {
        grabbed_cursor_ = 1;
    } else if (std::abs(x - XOfSample(cursor_b)) <= 4) {
        grabbed_cursor_ = 2;
    } else {
        grabbed_cursor_ = event->button() == Qt::RightButton ? 2 : 1;
    }
    // Running the move handler at once makes the grabbed cursor jump to the press position.
    mouseMoveEvent(event);
}

void PlotWidget::mouseMoveEvent(QMouseEvent* event) {
    // Without a grabbed cursor, the event goes to QWidget unchanged.
    if (!show_cursors || grabbed_cursor_ == 0) return QWidget::mouseMoveEvent(event);
    const int sample = SampleAtX(static_cast<int>(event->position().x()));
    (grabbed_cursor_ == 1 ? cursor_a : cursor_b) = sample;
    update();
    // The handler is optional; when it is set, it lets panels that show cursor figures refresh as
    // the cursor moves.
    if (cursors_moved) cursors_moved();
}

void PlotWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Any button's release ends the drag.
    grabbed_cursor_ = 0;
    QWidget::mouseReleaseEvent(event);
}

void PlotWidget::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // Only Ctrl with a non-zero vertical delta and a handler set zooms; otherwise QWidget handles
    // the event.
    if (!(event->modifiers() & Qt::ControlModifier) || delta == 0 || !zoom_requested) {
        return QWidget::wheelEvent(event);
    }
    // The zoom is one step in for a positive delta and one step out otherwise, about the pointer's
    // column counted from the plot's left edge.
    zoom_requested(delta > 0 ? 1 : -1, static_cast<int>(event->position().x()) - layout_.x0);
    event->accept();
}

}  // namespace talvor::scope
