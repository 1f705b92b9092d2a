#include "ui/curve/curve_window.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "analysis/curve_comparison.h"
#include "analysis/curve_csv.h"
#include "ui/chart/plot_view.h"
#include "ui/curve/curve_density.h"
#include "ui/curve/curve_lines.h"
#include "ui/curve/polyline_clip.h"
#include "ui/log_changed.h"
#include "ui/message_boxes.h"
#include "ui/opening_progress.h"

namespace darvelon::ui {

namespace {

constexpr int kMaxBinRpm = 10000;
constexpr double kEmptyRpm = 1000;
constexpr double kEmptyDegrees = 90;

constexpr double kEverything = std::numeric_limits<double>::infinity();

// Passes frames on, counting them for the progress shown and noting the last one's sample.
class Counted final : public decoder::FrameSink {
public:
    Counted(decoder::FrameSink& out, std::atomic<std::uint64_t>& done) : m_out(out), m_done(done) {}
    ~Counted() override { m_done.fetch_add(m_count % kStep, std::memory_order_relaxed); }
    void frame(const decoder::Frame& f) override {
        m_out.frame(f);
        last = f.sample;
        if (++m_count % kStep == 0) m_done.fetch_add(kStep, std::memory_order_relaxed);
    }
    std::optional<std::int32_t> last;

private:
    static constexpr std::uint64_t kStep = 4096;
    decoder::FrameSink& m_out;
    std::atomic<std::uint64_t>& m_done;
    std::uint64_t m_count = 0;
};

// A little room around the data, so the band's edges and the outermost marks stay inside.
std::pair<double, double> padded(double lo, double hi) {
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
    spnBin = new QDoubleSpinBox(this);
    spnBin->setObjectName("spnBin");
    // Down to a thousandth of an rpm, as darvelon-cli curve --bin takes it.
    spnBin->setDecimals(3);
    spnBin->setRange(analysis::kMinBinRpm, kMaxBinRpm);
    spnBin->setValue(analysis::kDefaultBinRpm);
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

    chartView = new PlotView(this);
    chartView->setObjectName("chartView");
    chartView->setRenderHint(QPainter::Antialiasing, true);
    PlotFrame* frame = chartView->chart();
    frame->setBackground(palette().window());
    frame->axisX().setTitle(QStringLiteral("Обороты, об/мин"));
    frame->axisY().setTitle(QStringLiteral("Угол, °"));
    frame->axisY().setFormat(QStringLiteral("%.4g"));
    frame->setMargins(QMarginsF(8, CurveLines::legendHeight(frame->labelFont()), 8, 4));
    // The ranges an empty curve shows, also while the first build runs.
    frame->axisX().setRange(0, kEmptyRpm);
    frame->axisY().setRange(0, kEmptyDegrees);
    frame->axisX().applyNiceNumbers();
    frame->axisY().applyNiceNumbers();

    m_density = new CurveDensity(frame);
    m_lines = new CurveLines(frame->labelFont(), frame);
    connect(frame, &PlotFrame::mappingChanged, this, [this, frame] {
        m_density->setMapping(frame->mapping());
        m_lines->setMapping(frame->mapping());
    });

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

    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(kRebuildIntervalMs);
    connect(&m_rebuildTimer, &QTimer::timeout, this, [this] {
        if (m_onlyNewFrames) takeNewFrames();
        else rebuildNow();
    });
    connect(spnBin, &QDoubleSpinBox::valueChanged, this, &CurveWindow::rebuildNow);
    connect(cmbScope, &QComboBox::currentIndexChanged, this, &CurveWindow::rebuildNow);
    connect(btnExport, &QPushButton::clicked, this, [this] { runHandler(this, [this] { exportCsv(); }); });
}

void CurveWindow::framesChanged() {
    if (!m_stale) m_onlyNewFrames = cmbScope->currentIndex() == kWholeLog && m_picture != nullptr;
    m_stale = true;
    scheduleRebuild();
}

void CurveWindow::viewChanged() {
    if (cmbScope->currentIndex() != kVisibleRange) return;
    m_stale = true;
    m_onlyNewFrames = false;
    scheduleRebuild();
}

void CurveWindow::takeNewFrames() {
    m_rebuildTimer.stop();
    m_onlyNewFrames = false;
    const Frames frames = m_source(false, m_nextSample);
    // The chart started over meanwhile (a new replay or recording): whatever came is from it.
    if (!m_picture || building() || frames.generation != m_generation) return rebuildNow();
    std::atomic<std::uint64_t> done{0};
    Counted sink(*m_picture, done);
    if (frames.read(sink, {}) != Read::Done) return rebuildNow();
    // The new frames moved the bulk out of the ranges drawn: everything is drawn again.
    const auto bulk = m_picture->bulk();
    if (bulk && (m_picture->raster().empty() || !m_picture->raster().ranges().contains(*bulk))) return rebuildNow();
    m_stale = false;
    ++m_rebuildCount;
    if (sink.last) m_nextSample = double(*sink.last) + 1;
    m_bins = m_picture->table().bins();
    m_frames = m_picture->table().frames();
    m_doubtful = m_picture->table().doubtfulFrames();
    m_density->setRaster(m_picture->raster());
    showTable();
}

void CurveWindow::scheduleRebuild() {
    // A hidden window reads the frames again when it is shown.
    if (!isVisible() || m_rebuildTimer.isActive()) return;
    m_rebuildTimer.start();
}

void CurveWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_stale && !building()) rebuildNow();
}

void CurveWindow::closeEvent(QCloseEvent* event) {
    cancelBuild();
    m_stale = true;
    QWidget::closeEvent(event);
}

CurveWindow::Built CurveWindow::build(const Frames& frames, double binRpm, std::stop_token stop,
                                      std::atomic<std::uint64_t>& done) {
    Built built;
    built.picture = std::make_shared<analysis::CurvePicture>(binRpm);
    analysis::CurvePicture& picture = *built.picture;
    picture.setPass(analysis::CurvePicture::Pass::Counting);
    {
        Counted counted(picture, done);
        built.read = frames.read(counted, stop);
        built.last = counted.last;
    }
    if (built.read != Read::Done) return built;
    // The density over the ranges that hold the bulk of the frames, a little room around them.
    if (const auto bulk = picture.bulk()) {
        const auto [x0, x1] = padded(bulk->rpmLow, bulk->rpmHigh);
        const auto [y0, y1] = padded(bulk->degLow, bulk->degHigh);
        picture.drawOver({std::max(0.0, x0), x1, y0, y1});
        picture.setPass(analysis::CurvePicture::Pass::Drawing);
        Counted counted(picture, done);
        built.read = frames.read(counted, stop);
    }
    picture.setPass(analysis::CurvePicture::Pass::Both);
    if (built.read == Read::Done) built.density = CurveDensity::render(picture.raster());
    return built;
}

void CurveWindow::rebuildNow() {
    cancelBuild();
    m_rebuildTimer.stop();
    m_stale = false;
    m_onlyNewFrames = false;
    const Frames frames = m_source(cmbScope->currentIndex() == kVisibleRange, -kEverything);
    const double binRpm = spnBin->value();
    if (frames.count < kBuildApartFrames) {
        std::atomic<std::uint64_t> done{0};
        showBuilt(build(frames, binRpm, {}, done), frames);
        return;
    }
    m_buildDone = 0;
    const std::uint64_t serial = ++m_buildSerial;
    m_build = std::jthread([this, frames, binRpm, serial](std::stop_token stop) {
        auto built = std::make_shared<Built>(build(frames, binRpm, stop, m_buildDone));
        if (built->read == Read::Stopped && stop.stop_requested()) return;
        QMetaObject::invokeMethod(
            this,
            [this, built, frames, serial] {
                // A later build, or a cancel, has taken over meanwhile.
                if (serial != m_buildSerial) return;
                m_build = std::jthread();
                m_progress.reset();
                showBuilt(std::move(*built), frames);
            },
            Qt::QueuedConnection);
    });
    m_progress = std::make_unique<OpeningProgress>(
        this, 2 * frames.count, m_buildDone,
        [this] {
            // Not from inside the dialog's own signal: cancelling deletes it.
            m_build.request_stop();
            QMetaObject::invokeMethod(this, &CurveWindow::cancelBuild, Qt::QueuedConnection);
        },
        // Modal to nothing: a dialog modal to this window would hold the main window too, whose
        // child it is.
        QStringLiteral("Построение кривой..."), Qt::NonModal);
}

void CurveWindow::cancelBuild() {
    ++m_buildSerial;
    if (m_build.joinable()) {
        m_build.request_stop();
        m_build.join();
        m_build = std::jthread();
        // What was shown stays; the next look at the frames reads them all again.
        m_stale = true;
    }
    m_progress.reset();
}

void CurveWindow::showBuilt(Built built, const Frames& frames) {
    if (built.read == Read::Stopped) {
        // The chart started over while its frames were read: read the new ones.
        m_stale = true;
        scheduleRebuild();
        return;
    }
    m_generation = frames.generation;
    m_refused = built.read == Read::Refused;
    m_picture = m_refused ? std::make_shared<analysis::CurvePicture>(spnBin->value()) : std::move(built.picture);
    m_nextSample = built.last && !m_refused ? double(*built.last) + 1 : -kEverything;
    ++m_rebuildCount;
    m_bins = m_picture->table().bins();
    m_frames = m_picture->table().frames();
    m_doubtful = m_picture->table().doubtfulFrames();
    m_density->setRaster(m_picture->raster(), m_refused ? QImage() : std::move(built.density));
    showTable();
    if (std::exchange(m_exportWhenBuilt, false)) runHandler(this, [this] { exportCsv(); });
}

ValueAxis* CurveWindow::axisX() const { return &chartView->chart()->axisX(); }

ValueAxis* CurveWindow::axisY() const { return &chartView->chart()->axisY(); }

std::size_t CurveWindow::memoryBytes() const {
    return (m_picture ? m_picture->memoryBytes() : 0) + std::size_t(m_density->image().sizeInBytes()) +
           m_bins.capacity() * sizeof(analysis::CurveBin);
}

void CurveWindow::showTable() {
    // The table keeps every frame; the view is set by the bulk of them, so a stray frame far
    // off leaves the band running out of the plot instead of flattening the curve.
    if (m_picture && !m_picture->raster().empty()) {
        const analysis::CurveRanges& r = m_picture->raster().ranges();
        axisX()->setRange(r.rpmLow, r.rpmHigh);
        axisY()->setRange(r.degLow, r.degHigh);
    } else {
        axisX()->setRange(0, kEmptyRpm);
        axisY()->setRange(0, kEmptyDegrees);
    }
    // Round labels; the range only ever grows for them.
    axisX()->applyNiceNumbers();
    axisY()->applyNiceNumbers();
    // Speeds are whole rpm, but the frames of one speed alone span less than one: the labels are
    // as fine as the ticks, so that none repeats.
    const double step = axisX()->tickInterval();
    const int decimals = step > 0 ? std::max(0, int(std::ceil(-std::log10(step) - 1e-9))) : 0;
    axisX()->setFormat(QStringLiteral("%.%1f").arg(decimals));

    QList<QPointF> mean;
    QList<QPointF> upper;
    QList<QPointF> lower;
    mean.reserve(qsizetype(m_bins.size()));
    upper.reserve(qsizetype(m_bins.size()));
    lower.reserve(qsizetype(m_bins.size()));
    for (const analysis::CurveBin& b : m_bins) {
        const double middle = (b.fromRpm + b.toRpm) / 2;
        mean.append({middle, b.meanDeg});
        upper.append({middle, b.maxDeg});
        lower.append({middle, b.minDeg});
    }
    // A plot height beyond each edge: whatever lies further is never seen.
    const double span = axisY()->max() - axisY()->min();
    const double low = axisY()->min() - span;
    const double high = axisY()->max() + span;
    m_lines->setLines(keepWithin(mean, low, high), keepWithin(lower, low, high), keepWithin(upper, low, high));

    // The compared run's whole curve, taken again only when the run or the bin width changes.
    const double binRpm = m_picture ? m_picture->table().binRpm() : spnBin->value();
    if (m_referenceBinRpm != binRpm) {
        m_referenceBins = m_referenceSource ? m_referenceSource(binRpm) : std::nullopt;
        m_referenceBinRpm = binRpm;
    }
    QList<QPointF> referenceMean;
    QString difference;
    if (m_referenceBins) {
        for (const analysis::CurveBin& b : *m_referenceBins)
            referenceMean.append({(b.fromRpm + b.toRpm) / 2, b.meanDeg});
        double sum = 0;
        double largest = 0;
        int both = 0;
        for (const analysis::ComparedBin& b : analysis::compareCurves(m_bins, *m_referenceBins)) {
            const auto diff = b.diffMeanDeg();
            if (!diff) continue;
            sum += *diff;
            if (std::abs(*diff) > std::abs(largest)) largest = *diff;
            ++both;
        }
        difference = both == 0 ? QStringLiteral("   Общих интервалов со сравниваемым логом нет")
                               : QStringLiteral("   Разница средних: в среднем %1°, наибольшая %2°")
                                     .arg(sum / both, 0, 'f', 2)
                                     .arg(largest, 0, 'f', 2);
    }
    m_lines->setReferenceMean(keepWithin(referenceMean, low, high));
    lblSummary->setText(m_refused ? kLogChangedText
                                  : QStringLiteral("Кадров: %1   Интервалов: %2   Сомнительных: %3")
                                            .arg(m_frames)
                                            .arg(m_bins.size())
                                            .arg(m_doubtful) +
                                        difference);
}

void CurveWindow::setReferenceSource(ReferenceSource source) {
    m_referenceSource = std::move(source);
    referenceChanged();
}

void CurveWindow::referenceChanged() {
    m_referenceBinRpm = 0;
    m_referenceBins.reset();
    showTable();
}

void CurveWindow::exportCsv() {
    // The file holds every frame there is at the moment of the click, not those of the last tick.
    if (m_stale || building()) {
        m_exportWhenBuilt = true;
        if (!building()) rebuildNow();
        return;
    }
    if (m_bins.empty()) {
        showNotice(this, m_refused ? kLogChangedText : QStringLiteral("Нет данных для экспорта"));
        return;
    }
    const QString name = m_dialogs.ask(FileDialogKind::Save, this, QStringLiteral("Таблица CSV *.csv|*.csv|"),
                                       m_lastCsvName, QStringLiteral("csv"));
    if (name.isEmpty()) return;
    m_lastCsvName = name;
    const std::filesystem::path path(name.toStdU16String());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot create file \"" + name.toStdString() + "\"");
    // With a run compared, the table `darvelon-cli curve --against` prints.
    if (m_referenceBins) analysis::writeComparedCurveCsv(analysis::compareCurves(m_bins, *m_referenceBins), out);
    else analysis::writeCurveCsv(m_bins, out);
    out.flush();
    if (!out) throw std::runtime_error("Cannot write file \"" + name.toStdString() + "\"");
}

}  // namespace darvelon::ui
