/*
 * Shows a read-only table beside the plot with one row per trace on screen, giving each trace's
 * title, min, max, mean, RMS, peak-to-peak and frequency over the samples the plot currently
 * shows. The constructor fixes the columns, widths, font and row height once. Refresh reads the
 * window from the plot (first trace, first sample, sample count) and the samples from the app's
 * trace history. It copies each trace's visible samples into one contiguous buffer, measures them
 * and updates the cells in place. The table keeps no figures of its own, so they change only when
 * Refresh is called.
 */
#include "scope/gui/measurements_panel.h"

#include <QHeaderView>
#include <vector>

#include "scope/display/axis_ticks.h"
#include "scope/display/measurements.h"
#include "scope/gui/plot_widget.h"

namespace talvor::scope {

namespace {
// Header texts in column order; their count matches the 7 passed to setColumnCount and the 7
// widths below.
const char* const kColumns[] = {"Trace", "Min", "Max", "Mean", "RMS", "P-P", "Freq"};
}

MeasurementsPanel::MeasurementsPanel(ScopeApp& app, const PlotWidget& plot, QWidget* parent)
    : QTableWidget(parent), app_(app), plot_(plot) {
    setColumnCount(7);
    QStringList headers;
    for (const char* c : kColumns) headers << c;
    setHorizontalHeaderLabels(headers);
    verticalHeader()->hide();
    // Fixed widths: sizing columns to their contents on every update costs
    // more than drawing 64 traces.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Pixel widths in kColumns order; they sum to 380, which fits inside the 384 pixels that
    // sizeHint asks for.
    const int widths[] = {66, 48, 48, 58, 54, 36, 70};
    for (int c = 0; c < 7; ++c) setColumnWidth(c, widths[c]);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    verticalHeader()->setDefaultSectionSize(16);
    // Its own width beside the plot; the plot takes the rest.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize MeasurementsPanel::sizeHint() const {
    return {384, 200};
}

void MeasurementsPanel::Refresh() {
    const GeneralSettings& s = app_.settings();
    // With no valid data or too short a history there are zero rows, so the loop below never reads
    // trace_history.
    const int shown = plot_.HistoryUsable() ? plot_.shown_traces() : 0;
    setRowCount(shown);
    const int length = app_.trace_points();
    const int count = plot_.shown_samples();
    // start is the position, within each circular history row, of the first visible sample, so
    // samples are read at (start + l) % length; with length 1000 and start 950, l = 80 reads index
    // 30.
    const int start = VisibleStart(app_.block_index(), s.ch_buf_pts, plot_.first_sample(), length);
    std::vector<int32_t> visible(count);
    // A cell is created only the first time its row and column are used, and its text is set only
    // when it differs, so unchanged cells are not repainted; the title column is left-aligned and
    // the figures right-aligned.
    const auto set = [this](int r, int c, const QString& text) {
        QTableWidgetItem* cell = item(r, c);
        if (cell == nullptr) {
            cell = new QTableWidgetItem;
            cell->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                          : Qt::AlignRight | Qt::AlignVCenter);
            setItem(r, c, cell);
        }
        if (cell->text() != text) cell->setText(text);
    };
    for (int k = 0; k < shown; ++k) {
        const int row = s.display_first_trace + k;
        // Each channel's row in the history holds length samples; the int64_t product avoids
        // overflow on large histories.
        const int32_t* samples = app_.trace_history().data() + int64_t{row} * length;
        for (int l = 0; l < count; ++l) visible[l] = samples[(start + l) % length];
        // Measure sees the unwrapped copy; when it finds no frequency, the last column shows "-".
        const Measurement m = Measure(visible, s.sampling_rate);
        set(k, 0, QString::fromStdString(s.channels.title[s.channels.list[row]]));
        set(k, 1, QString::number(m.min, 'f', 0));
        set(k, 2, QString::number(m.max, 'f', 0));
        set(k, 3, QString::number(m.mean, 'f', 1));
        set(k, 4, QString::number(m.rms, 'f', 1));
        set(k, 5, QString::number(m.peak_to_peak, 'f', 0));
        set(k, 6, m.frequency ? QString::fromStdString(FormatHertz(*m.frequency)) : "-");
    }
}

}  // namespace talvor::scope
