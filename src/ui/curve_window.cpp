/*
 * Builds the angle-against-speed window: a bin-width spin box, a scope choice, an export button
 * and a chart with a min..max band, a mean line and the density item. The owner's FrameSource
 * pushes frames through CurveSink into a CurveTable and the density marks. framesChanged and
 * viewChanged mark the curve stale and arm a single-shot timer. When it fires, whole-log live data
 * with an existing table takes only frames from m_nextSample on, and anything else starts a fresh
 * table. Every pass ends in showTable, which sets the axes, clips the lines and updates the
 * summary.
 */
#include "curve_window.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QValueAxis>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "analysis/curve_csv.h"
#include "curve_density.h"
#include "log_changed.h"
#include "message_boxes.h"
#include "polyline_clip.h"

namespace darvelon::ui {

namespace {

// Upper limit of the bin-width spin box, in rpm.
constexpr int kMaxBinRpm = 10000;

// The table and the marks in one pass over the frames.
class CurveSink : public decoder::FrameSink {
public:
    // Holds references only, so the table and marks must outlive the sink, which lives for a
    // single source call.
    CurveSink(analysis::CurveTable& table, std::vector<CurveMark>& marks) : m_table(table), m_marks(marks) {}
    void frame(const decoder::Frame& f) override {
        m_table.frame(f);
        // Each frame adds one mark, narrowed to float, besides its entry in the table.
        m_marks.push_back({float(f.speedRpm), float(f.angle.degrees)});
        // Overwritten on every frame, so after a pass it holds the last frame's sample, or nothing
        // if no frame came.
        lastSample = f.sample;
    }
    std::optional<std::int32_t> lastSample;

private:
    analysis::CurveTable& m_table;
    std::vector<CurveMark>& m_marks;
};

// A little room around the data, so the band's edges and the outermost marks stay inside.
std::pair<double, double> padded(double lo, double hi) {
    // Pads by 3% of the span on each side, e.g. 1000..3000 rpm becomes 940..3060; an empty or
    // reversed span gets 1 unit instead.
    const double pad = hi > lo ? (hi - lo) * 0.03 : 1;
    return {lo - pad, hi + pad};
}

}  // namespace

CurveWindow::CurveWindow(FrameSource source, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), m_source(std::move(source)), m_dialogs(dialogs) {
    setObjectName("frmCurve");
    setWindowTitle(QStringLiteral("Кривая угла от оборотов"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    resize(760, 520);

    auto* binLabel = new QLabel(QStringLiteral("Интервал оборотов:"), this);
    spnBin = new QSpinBox(this);
    spnBin->setObjectName("spnBin");
    spnBin->setRange(1, kMaxBinRpm);
    spnBin->setValue(int(analysis::kDefaultBinRpm));
    spnBin->setSuffix(QStringLiteral(" об/мин"));
    binLabel->setBuddy(spnBin);
    cmbScope = new QComboBox(this);
    cmbScope->setObjectName("cmbScope");
    cmbScope->addItem(QStringLiteral("Весь лог"));
    cmbScope->addItem(QStringLiteral("Видимый диапазон"));
    btnExport = new QPushButton(QStringLiteral("Экспорт таблицы в CSV..."), this);
    btnExport->setObjectName("btnExport");
    lblSummary = new QLabel(this);
    lblSummary->setObjectName("lblSummary");

    auto* chart = new QChart();
    chartView = new QChartView(chart, this);
    chartView->setObjectName("chartView");
    chartView->setRenderHint(QPainter::Antialiasing, true);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundBrush(palette().window());
    chart->setBackgroundPen(Qt::NoPen);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->legend()->setAlignment(Qt::AlignTop);

    m_axisX = new QValueAxis(chart);
    m_axisX->setTitleText(QStringLiteral("Обороты, об/мин"));
    m_axisX->setLabelFormat("%.0f");
    m_axisY = new QValueAxis(chart);
    m_axisY->setTitleText(QStringLiteral("Угол, °"));
    m_axisY->setLabelFormat("%.4g");
    chart->addAxis(m_axisX, Qt::AlignBottom);
    chart->addAxis(m_axisY, Qt::AlignLeft);

    // The band fills between its upper and lower line series, which are parented to it; showTable
    // replaces their points.
    m_band = new QAreaSeries(chart);
    m_band->setName(QStringLiteral("Угол: от наименьшего до наибольшего"));
    m_band->setUpperSeries(new QLineSeries(m_band));
    m_band->setLowerSeries(new QLineSeries(m_band));
    m_band->setBrush(QColor(240, 150, 40, 35));
    m_band->setPen(QPen(QColor(220, 120, 20, 160), 1));
    m_mean = new QLineSeries(chart);
    m_mean->setName(QStringLiteral("Средний угол"));
    m_mean->setPen(QPen(QColor(170, 20, 20), 2));
    // A lone bin still shows as a point.
    m_mean->setPointsVisible(true);
    m_mean->setMarkerSize(3);
    // Band and mean line share both axes, so they map data to the plot the same way.
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(m_band), static_cast<QAbstractSeries*>(m_mean)}) {
        chart->addSeries(s);
        s->attachAxis(m_axisX);
        s->attachAxis(m_axisY);
    }
    // Parented to the chart item, which owns it; it follows the plot area whenever the chart lays
    // out again, not only on rebuilds.
    m_density = new CurveDensity(chart);
    connect(chart, &QChart::plotAreaChanged, this, [this](const QRectF& area) { m_density->setArea(area); });

    auto* controls = new QHBoxLayout;
    controls->addWidget(binLabel);
    controls->addWidget(spnBin);
    controls->addSpacing(12);
    controls->addWidget(cmbScope);
    controls->addSpacing(12);
    controls->addWidget(lblSummary, 1);
    controls->addWidget(btnExport);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(chartView, 1);

    // Single-shot, and started only when idle, so a burst of changes within 500 ms collapses into
    // one pass.
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(kRebuildIntervalMs);
    connect(&m_rebuildTimer, &QTimer::timeout, this, [this] {
        // The incremental path is taken only when framesChanged allowed it; a view change clears
        // the flag and forces a full rebuild.
        if (m_onlyNewFrames) takeNewFrames();
        else rebuildNow();
    });
    // A new bin width or scope rebuilds at once instead of waiting for the timer.
    connect(spnBin, &QSpinBox::valueChanged, this, &CurveWindow::rebuildNow);
    connect(cmbScope, &QComboBox::currentIndexChanged, this, &CurveWindow::rebuildNow);
    // exportCsv reports file errors by throwing, and runs through runHandler.
    connect(btnExport, &QPushButton::clicked, this, [this] { runHandler(this, [this] { exportCsv(); }); });
}

void CurveWindow::framesChanged() {
    // The choice is made only when the curve was up to date, so a second change before the tick
    // keeps the earlier decision; it needs the whole-log scope and an existing table.
    if (!m_stale) m_onlyNewFrames = cmbScope->currentIndex() == kWholeLog && m_table.has_value();
    m_stale = true;
    scheduleRebuild();
}

void CurveWindow::viewChanged() {
    if (cmbScope->currentIndex() != kVisibleRange) return;
    m_stale = true;
    // Moving the visible range can drop frames as well as add them, so only a full rebuild fits.
    m_onlyNewFrames = false;
    scheduleRebuild();
}

void CurveWindow::takeNewFrames() {
    // Stopped so a pending tick cannot run another pass right after this one.
    m_rebuildTimer.stop();
    m_onlyNewFrames = false;
    // Adds to the existing table and marks instead of clearing them.
    CurveSink sink(*m_table, m_density->marks());
    const Taken taken = m_source(sink, false, m_nextSample);
    // The chart started over meanwhile (a new replay or recording): whatever came is from it.
    if (taken.generation != m_generation || !taken.intact) return rebuildNow();
    m_stale = false;
    ++m_rebuildCount;
    // One past the last sample taken, e.g. 41 gives 42; with no new frame it stays as it was.
    if (sink.lastSample) m_nextSample = double(*sink.lastSample) + 1;
    m_bins = m_table->bins();
    m_frames = m_table->frames();
    showTable();
}

void CurveWindow::scheduleRebuild() {
    // A hidden window reads the frames again when it is shown.
    if (!isVisible() || m_rebuildTimer.isActive()) return;
    m_rebuildTimer.start();
}

void CurveWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Catches up on every change made while hidden in one full pass.
    if (m_stale) rebuildNow();
}

void CurveWindow::rebuildNow() {
    m_rebuildTimer.stop();
    m_stale = false;
    m_onlyNewFrames = false;
    ++m_rebuildCount;
    // A fresh table at the current bin width; the old table and its marks are dropped.
    m_table.emplace(spnBin->value());
    std::vector<CurveMark>& marks = m_density->marks();
    marks.clear();
    CurveSink sink(*m_table, marks);
    const Taken taken =
        m_source(sink, cmbScope->currentIndex() == kVisibleRange, -std::numeric_limits<double>::infinity());
    // Remembered so takeNewFrames can tell when the chart started over.
    m_generation = taken.generation;
    m_refused = !taken.intact;
    // A partial read shows nothing: the table and marks are emptied again, and showTable shows the
    // log-changed text.
    if (m_refused) {
        m_table.emplace(spnBin->value());
        marks.clear();
    }
    m_nextSample = sink.lastSample ? double(*sink.lastSample) + 1 : -std::numeric_limits<double>::infinity();
    m_bins = m_table->bins();
    m_frames = m_table->frames();
    showTable();
}

void CurveWindow::showTable() {
    // The table keeps every frame; the view is set by the bulk of them, so a stray frame far
    // off leaves the band running out of the plot instead of flattening the curve.
    if (const auto bulk = bulkOf(m_density->marks())) {
        const auto [x0, x1] = padded(bulk->rpmLow, bulk->rpmHigh);
        const auto [y0, y1] = padded(bulk->degreesLow, bulk->degreesHigh);
        // The speed axis never starts below zero.
        m_axisX->setRange(std::max(0.0, x0), x1);
        m_axisY->setRange(y0, y1);
    } else {
        // With no marks to judge the bulk by, a default frame of 0..1000 rpm by 0..90 degrees.
        m_axisX->setRange(0, 1000);
        m_axisY->setRange(0, 90);
    }
    // Round labels; the range only ever grows for them.
    m_axisX->applyNiceNumbers();
    m_axisY->applyNiceNumbers();

    QList<QPointF> mean;
    QList<QPointF> upper;
    QList<QPointF> lower;
    mean.reserve(qsizetype(m_bins.size()));
    upper.reserve(qsizetype(m_bins.size()));
    lower.reserve(qsizetype(m_bins.size()));
    for (const analysis::CurveBin& b : m_bins) {
        // Each bin is plotted at its centre, e.g. 1000..1100 rpm at 1050.
        const double middle = (b.fromRpm + b.toRpm) / 2;
        mean.append({middle, b.meanDeg});
        upper.append({middle, b.maxDeg});
        lower.append({middle, b.minDeg});
    }
    // A plot height beyond each edge: whatever lies further is never seen.
    const double span = m_axisY->max() - m_axisY->min();
    // E.g. a 10..40 degree axis keeps points within -20..70.
    const double low = m_axisY->min() - span;
    const double high = m_axisY->max() + span;
    m_mean->replace(keepWithin(mean, low, high));
    m_band->upperSeries()->replace(keepWithin(upper, low, high));
    m_band->lowerSeries()->replace(keepWithin(lower, low, high));
    // Placed only after the axes are final, with the same data ranges, so the density image lines
    // up with the series.
    m_density->setView(chartView->chart()->plotArea(), m_axisX->min(), m_axisX->max(), m_axisY->min(), m_axisY->max());
    lblSummary->setText(m_refused ? kLogChangedText
                                  : QStringLiteral("Кадров: %1   Интервалов: %2").arg(m_frames).arg(m_bins.size()));
}

void CurveWindow::exportCsv() {
    // The file holds every frame there is at the moment of the click, not those of the last tick.
    if (m_stale) rebuildNow();
    // Empty bins mean either no frames or a refused log; the notice says which.
    if (m_bins.empty()) {
        showNotice(this, m_refused ? kLogChangedText : QStringLiteral("Нет данных для экспорта"));
        return;
    }
    const QString name = m_dialogs.ask(FileDialogKind::Save, this, QStringLiteral("Таблица CSV *.csv|*.csv|"),
                                       m_lastCsvName, QStringLiteral("csv"));
    // A cancelled dialog gives an empty name, and nothing is written.
    if (name.isEmpty()) return;
    // Passed to the next save dialog.
    m_lastCsvName = name;
    const std::filesystem::path path(name.toStdU16String());
    // Truncating, so an existing file is overwritten; binary, so the bytes are those writeCurveCsv
    // produces.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot create file \"" + name.toStdString() + "\"");
    analysis::writeCurveCsv(m_bins, out);
    // Flushed before the second check so a failed write shows here instead of going unnoticed in
    // the destructor.
    out.flush();
    if (!out) throw std::runtime_error("Cannot write file \"" + name.toStdString() + "\"");
}

}  // namespace darvelon::ui
