/*
 * Shows the magnitude spectrum of one chosen channel's trace history in a separate top-level
 * window. SpectrumWindow keeps a combo box of the current channel list, and Refresh puts the
 * chosen channel's circular history in time order, computes its spectrum against the converter's
 * full amplitude and hands it to SpectrumPlot. SpectrumPlot only stores the spectrum and a title
 * and draws them; Draw takes any painter and rectangle, so the main window can render the same
 * plot into a saved picture. Closing the window calls its closed hook so the owner can update its
 * view choice.
 */
#include "scope/gui/spectrum_window.h"

#include <QCloseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "scope/display/axis_ticks.h"
#include "scope/display/trace_layout.h"

namespace talvor::scope {
namespace {

// The dB range shown: full scale down to the converter's floor and a bit.
constexpr double kTopDb = 0;
// Values outside 0 to -120 dB are drawn at the nearer edge.
constexpr double kBottomDb = -120;

}  // namespace

// Opaque painting is declared because Draw fills its whole rectangle with black first.
SpectrumPlot::SpectrumPlot(QWidget* parent) : QWidget(parent) {
    setMinimumSize(300, 160);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpectrumPlot::SetSpectrum(Spectrum spectrum, QString title) {
    spectrum_ = std::move(spectrum);
    title_ = std::move(title);
    update();
}

void SpectrumPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Draw(p, rect());
}

// Margins leave 48 pixels on the left for dB labels, 20 on top for the title and a text line below
// for Hz labels; an area smaller than 10 pixels either way stays plain black.
void SpectrumPlot::Draw(QPainter& p, const QRect& rect) const {
    p.fillRect(rect, Qt::black);
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    const QFontMetrics metrics(f);
    const QRect area = rect.adjusted(48, 20, -12, -metrics.height() - 8);
    if (area.width() < 10 || area.height() < 10) return;
    const QPen grid(QColor(128, 128, 128, 140), 1, Qt::DotLine);
    // Maps 0 dB to the top of the area and -120 dB to the bottom: -60 dB gives 0.5, so a 200-pixel
    // area puts it 100 pixels down.
    const auto y_of = [&](double db) {
        const double f01 = (std::clamp(db, kBottomDb, kTopDb) - kTopDb) / (kBottomDb - kTopDb);
        return area.top() + static_cast<int>(std::lround(f01 * area.height()));
    };
    for (double db : NiceTicks(kBottomDb, kTopDb, 6)) {
        const int y = y_of(db);
        p.setPen(grid);
        p.drawLine(area.left(), y, area.right(), y);
        p.setPen(Qt::white);
        p.drawText(QRect(rect.left(), y - 8, 44, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString("%1 dB").arg(db));
    }
    p.setPen(Qt::white);
    p.drawText(area.left(), rect.top() + metrics.ascent() + 3, title_);
    const int bins = static_cast<int>(spectrum_.db.size());
    // With fewer than two bins there is no frequency span, so only the dB grid and title are
    // drawn.
    if (bins < 2) return;
    const double top_hz = (bins - 1) * spectrum_.bin_hz;
    // About one frequency tick per 80 pixels of width, at least two.
    for (double hz : NiceTicks(0, top_hz, std::max(2, area.width() / 80))) {
        const int x = area.left() + static_cast<int>(std::lround(hz / top_hz * area.width()));
        p.setPen(grid);
        p.drawLine(x, area.top(), x, area.bottom());
        p.setPen(Qt::white);
        const QString label = QString::fromStdString(FormatHertz(hz));
        p.drawText(x - metrics.horizontalAdvance(label) / 2, area.bottom() + metrics.ascent() + 4,
                   label);
    }
    QPolygon line(bins);
    for (int k = 0; k < bins; ++k) {
        // Bin k sits at k/(bins-1) of the width, so the first bin is at the left edge and the last
        // at the right.
        line.setPoint(
            k, area.left() + static_cast<int>(std::lround(double(k) / (bins - 1) * area.width())),
            y_of(spectrum_.db[k]));
    }
    p.setPen(QColor(255, 255, 0));
    p.drawPolyline(line);
    const int peak = PeakBin(spectrum_);
    // The peak label is shown only for a peak bin above 0.
    if (peak > 0) {
        p.drawText(area.right() - 200, rect.top() + metrics.ascent() + 3,
                   QString("peak %1 at %2")
                       .arg(QString::number(spectrum_.db[peak], 'f', 1) + " dB")
                       .arg(QString::fromStdString(FormatHertz(peak * spectrum_.bin_hz))));
    }
}

// Qt::Window makes this a separate top-level window while the frame remains its parent.
SpectrumWindow::SpectrumWindow(ScopeApp& app, QWidget* parent)
    : QWidget(parent, Qt::Window), app_(app) {
    setWindowTitle("Spectrum");
    auto* layout = new QVBoxLayout(this);
    choice_ = new QComboBox(this);
    plot_ = new SpectrumPlot(this);
    layout->addWidget(choice_);
    layout->addWidget(plot_, 1);
    connect(choice_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    resize(640, 360);
    FillChoices();
}

void SpectrumWindow::FillChoices() {
    const GeneralSettings& s = app_.settings();
    // The combo is rebuilt only when the channel list changes; the old row index is kept and
    // clamped into the new list.
    if (listed_ == s.channels.list) return;
    const int keep = chosen_row();
    listed_ = s.channels.list;
    // Signals are blocked so clearing and refilling does not trigger Refresh from inside Refresh.
    const QSignalBlocker block(choice_);
    choice_->clear();
    for (int32_t number : listed_) {
        // Labels are the channel number padded to two digits, then its title: channel 7 shows as
        // "07" followed by the title.
        choice_->addItem(QString("%1  %2")
                             .arg(number, 2, 10, QChar('0'))
                             .arg(QString::fromStdString(s.channels.title[number])));
    }
    choice_->setCurrentIndex(std::clamp(keep, 0, std::max(0, choice_->count() - 1)));
}

int SpectrumWindow::chosen_row() const {
    // An empty combo reports -1, which is read as row 0.
    return std::max(0, choice_->currentIndex());
}

void SpectrumWindow::set_chosen_row(int row) {
    choice_->setCurrentIndex(row);
}

void SpectrumWindow::Refresh() {
    FillChoices();
    const GeneralSettings& s = app_.settings();
    const int length = app_.trace_points();
    const int row = chosen_row();
    const int64_t needed = int64_t{s.nchannels()} * length;
    // An empty spectrum is shown when data is not valid, the row has no channel, or the history
    // holds fewer than channels times length samples.
    if (!app_.data_valid || length <= 0 || row >= s.nchannels() ||
        static_cast<int64_t>(app_.trace_history().size()) < needed) {
        plot_->SetSpectrum({}, choice_->currentText());
        return;
    }
    // The history in time order, oldest first.
    const int32_t* samples = app_.trace_history().data() + int64_t{row} * length;
    const int oldest = VisibleStart(app_.block_index(), s.ch_buf_pts, 0, length);
    std::vector<double> ordered(length);
    // Reading wraps round from the oldest sample: with length 8 and oldest 5, the order is 5, 6,
    // 7, 0, 1, 2, 3, 4.
    for (int l = 0; l < length; ++l) ordered[l] = samples[(oldest + l) % length];
    plot_->SetSpectrum(MagnitudeSpectrum(ordered, s.sampling_rate, app_.limits().max_amplitude),
                       choice_->currentText() + " (dB of full scale)");
}

void SpectrumWindow::closeEvent(QCloseEvent* event) {
    // The close is accepted before the hook runs, and the hook is called only if set.
    event->accept();
    if (closed) closed();
}

}  // namespace talvor::scope
