#include "ui/chart/measurement_chart.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScopedValueRollback>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <tuple>

#include "decoder/corrected_angle.h"
#include "decoder/frame_format.h"
#include "ui/chart/chart_tools.h"
#include "ui/chart/live_status.h"
#include "ui/chart/plot_lines.h"
#include "ui/log_changed.h"

namespace darvelon::ui {

namespace {

QColor toQColor(decoder::Rgb c) { return QColor(c.r, c.g, c.b); }

constexpr double kWheelZoomStep = 1.25;
// How much of its lines' colour the log compared with keeps, of 255, the rest the background's.
constexpr int kReferenceShare = 80;
constexpr int kReferenceColumnPixels = 2;
// Between the readout's fields.
const QString kReadoutGap = QStringLiteral("   ");
// The narrowest view, in frames, and the room a zoomed-out view may leave beside the data, in
// parts of the data's width.
constexpr double kNarrowestView = 2;
constexpr double kNarrowestSeconds = 0.01;
constexpr std::array<double, 2> kNoXs{-std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity()};
constexpr double kZoomOutMargin = 0.25;
constexpr int kRubberBandMinPixels = 4;
// Wheel notches closer together than this make one step back.
constexpr std::chrono::milliseconds kWheelRun{600};
// The narrowest value range, in parts of its largest value.
constexpr double kNarrowestYShare = 1e-6;

}  // namespace

MeasurementChart::MeasurementChart(QWidget* parent) : PlotView(parent) {
    // Made first, so the shown log's lines are drawn over it.
    m_referenceLines = new PlotLines(chart());
    m_referenceLines->hide();
    m_referenceLines->setWideColumns(true);
    m_lines = new PlotLines(chart());
    const decoder::Rgb colours[] = {decoder::kRed, decoder::kBlack, decoder::kBlue, decoder::kGreen};
    // The run behind in its lines' colours washed out toward the background: opaque, since
    // the painter blends translucent fills through a thread pool, at several times the cost.
    const QColor background = palette().window().color();
    const auto faint = [&](QColor c) {
        const auto mix = [](int line, int ground) {
            return (line * kReferenceShare + ground * (255 - kReferenceShare)) / 255;
        };
        return QColor(mix(c.red(), background.red()), mix(c.green(), background.green()),
                      mix(c.blue(), background.blue()));
    };
    for (int i = 0; i < decoder::kSeriesCount; ++i) {
        m_lines->line(i).colour = toQColor(colours[i]);
        m_referenceLines->line(i).colour = faint(toQColor(colours[i]));
    }
    // Longer labels narrow the plot: the lines move with it at once, and are decimated again
    // for the new width.
    connect(chart(), &PlotFrame::plotAreaChanged, this, [this](const QRectF& area) {
        const bool widthChanged = std::lround(area.width()) != std::lround(m_lines->mapping().area.width());
        mapLines();
        if (widthChanged && !m_refreshing) scheduleRefresh();
    });

    m_readout = new QLabel(this);
    m_readout->setObjectName("readout");
    m_readout->setAutoFillBackground(true);
    m_readout->hide();

    m_tools = std::make_unique<ChartTools>(*this);

    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(kRefreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &MeasurementChart::refreshNow);
    setMouseTracking(true);
    refreshNow();
}

MeasurementChart::~MeasurementChart() = default;

void MeasurementChart::frame(const decoder::Frame& f) {
    m_model.frame(f);
    double twoBefore = -std::numeric_limits<double>::infinity();
    if (timeAxis()) {
        twoBefore = m_lastXs[0];
        m_lastXs = {m_lastXs[1], m_model.dataXRange().second};
    }
    // One flag per frame; the timer is touched once per redraw. A view held by a zoom changes
    // only when the frame lands in it (or next to it: each speed line runs on to its first point
    // beyond the edge, so up to two frames past it) or raises the left axis.
    if (m_refreshPending) return;
    if (m_userRange && m_model.maxY() <= m_drawnMaxY &&
        (timeAxis() ? twoBefore > m_userRange->second : f.sample > m_userRange->second + 2))
        return;
    scheduleRefresh();
}

void MeasurementChart::bytesDecoded(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    m_model.bytesDecoded(bytes, at);
}

void MeasurementChart::startFrames(const decoder::TFrameDecoder& decoder, bool toggle,
                                   std::unique_ptr<plot::ByteSource> bytes) {
    m_model.startFrames(decoder, toggle, std::move(bytes));
    newFramesShown();
    scheduleRefresh();
}

void MeasurementChart::continueFrames(const decoder::TFrameDecoder& decoder, bool toggle,
                                      std::unique_ptr<plot::ByteSource> bytes) {
    m_model.continueFrames(decoder, toggle, std::move(bytes));
    scheduleRefresh();
}

void MeasurementChart::adoptFrames(plot::FrameIndex index, std::unique_ptr<plot::ByteSource> bytes) {
    m_model.adoptFrames(std::move(index), std::move(bytes));
    newFramesShown();
    scheduleRefresh();
}

void MeasurementChart::newFramesShown() {
    m_lastXs = kNoXs;
    // The run behind was aligned on frames of the log shown before: it goes back to the first
    // frames until aligned again.
    m_referenceAnchors.reset();
    m_referenceOffset = 0;
}

void MeasurementChart::clear(int) {
    m_model.clear();
    newFramesShown();
    // The views and a held value axis were the old data's.
    m_history.clear();
    m_userYRange.reset();
    m_readout->hide();
    scheduleRefresh();
}

void MeasurementChart::noteReadBack(bool intact) {
    if (intact && !m_model.logChanged()) return;
    m_tools->noteLogChanged();
    if (m_changeToldFor == m_model.generation()) return;
    m_changeToldFor = m_model.generation();
    emit logChanged();
}

void MeasurementChart::scheduleRefresh() {
    m_refreshPending = true;
    if (m_refreshTimer.isActive()) return;
    // Live data waits long enough that drawing it costs at most a small share of a core: a
    // cheap redraw comes every kRefreshIntervalMs, a dear one (many frames each decoded again
    // while the view is too narrow for block extremes) less often.
    const double budgetMs = m_redrawSeconds / kRedrawShareOfCore * 1000;
    m_refreshTimer.start(int(std::clamp(budgetMs, double(kRefreshIntervalMs), double(kSlowestRefreshMs))));
    emit refreshScheduled();
}

void MeasurementChart::refreshNow() {
    const auto started = std::chrono::steady_clock::now();
    struct Cost {
        std::chrono::steady_clock::time_point started;
        double& seconds;
        ~Cost() { seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); }
    } cost{started, m_refreshSeconds};
    m_refreshTimer.stop();
    m_refreshPending = false;
    ++m_refreshCount;
    const QScopedValueRollback refreshing(m_refreshing, true);
    auto [x0, x1] = m_userRange ? *m_userRange : m_tools->followedRange();
    if (x1 <= x0) x1 = x0 + 1;  // one point, or none: the axis still needs a width
    // The left axis holds both logs: the one behind is to be seen whole too.
    const double maxY = std::max(m_model.maxY(), m_reference ? m_reference->maxY() : 0.0);
    m_drawnMaxY = maxY;

    const auto columns = [this] { return std::max(1, int(std::lround(chart()->plotArea().width()))); };
    if (timeAxis()) {
        axisX()->setRangeWithTimeTicks(x0, x1);
        const QString title = axisX()->clockLabels() ? QStringLiteral("Время") : QStringLiteral("Время, с");
        if (axisX()->title() != title) axisX()->setTitle(title);
    } else {
        axisX()->setRangeWithNiceTicks(x0, x1, 1);  // sample indices are whole numbers
        if (!axisX()->title().isEmpty()) axisX()->setTitle({});
    }
    m_tools->liveStatus().chartRedrawing();
    // The left axis's labels set the plot's width, and the lines the left axis when it is
    // fitted to them: a width changed by new labels decimates the lines once more.
    plot::ViewLines view;
    for (int pass = 0; pass < 2; ++pass) {
        const int width = columns();
        view = m_model.lines(x0, x1, width, m_linePoints);
        const auto [y0, y1] = m_userYRange ? *m_userYRange : m_tools->yRange(maxY, view);
        axisY()->setRangeWithNiceTicks(y0, y1, 1e-9);
        if (columns() == width) break;
    }
    for (int i = 0; i < decoder::kSeriesCount; ++i) {
        PlotLines::Line& line = m_lines->line(i);
        line.shape = view.shapes[std::size_t(i)];
        line.points.swap(m_linePoints[std::size_t(i)]);
    }
    noteReadBack(view.intact);
    if (m_reference) {
        // Faint and behind, it is drawn in columns of two pixels: half the work of the shown lines.
        const int behindColumns = std::max(1, columns() / kReferenceColumnPixels);
        const plot::ViewLines behind =
            m_reference->lines(x0 - m_referenceOffset, x1 - m_referenceOffset, behindColumns, m_referencePoints);
        for (int i = 0; i < decoder::kSeriesCount; ++i) {
            PlotLines::Line& line = m_referenceLines->line(i);
            line.shape = behind.shapes[std::size_t(i)];
            line.points.swap(m_referencePoints[std::size_t(i)]);
            line.shown = m_lines->line(i).shown;
        }
        noteReferenceReadBack(behind.intact);
    }
    mapLines();
}

void MeasurementChart::mapLines() {
    m_lines->setMapping(chart()->mapping());
    PlotMapping behind = chart()->mapping();
    behind.x0 -= m_referenceOffset;
    behind.x1 -= m_referenceOffset;
    m_referenceLines->setMapping(behind);
}

void MeasurementChart::setReference(plot::FrameIndex index, std::unique_ptr<plot::ByteSource> bytes) {
    m_reference = std::make_unique<plot::ChartModel>();
    m_reference->adoptFrames(std::move(index), std::move(bytes));
    m_reference->setXAxis(m_model.xAxis());
    m_referenceAnchors.reset();
    m_referenceOffset = 0;
    m_referenceChanged = false;
    m_referenceLines->show();
    refreshNow();
    emit referenceChanged();
}

void MeasurementChart::noteReferenceReadBack(bool intact) {
    // The run behind has a log of its own: a change there is its own note, not the shown log's.
    if (intact || m_referenceChanged) return;
    m_referenceChanged = true;
    emit referenceChanged();
}

void MeasurementChart::alignReference(std::int64_t shownSample, std::int64_t referenceSample) {
    m_referenceAnchors = {shownSample, referenceSample};
    placeReference();
    refreshNow();
}

void MeasurementChart::placeReference() {
    m_referenceOffset = 0;
    if (!m_reference || !m_referenceAnchors) return;
    const auto [shown, behind] = *m_referenceAnchors;
    const auto at = m_model.xOfSample(shown);
    const auto from = m_reference->xOfSample(behind);
    // A log that no longer reads back there stays at its first frame; the read-backs say why.
    if (at && from) m_referenceOffset = *at - *from;
}

void MeasurementChart::setTimeAxis(bool on) {
    if (on == timeAxis()) return;
    // Each end of a view: the sample, in parts, at it, or beyond the data how far, in parts of
    // the data's width; the same place between the same frames, or as much beside them, on the
    // other axis.
    struct End {
        std::optional<double> sample;  // empty, and beyond 0: no longer reads back
        double beyond = 0;             // < 0 before the data, > 0 after it
    };
    // Not bound by name: clang takes no structured binding into a lambda.
    const std::pair<double, double> data = m_model.dataXRange();
    const double first = data.first;
    const double last = data.second;
    const auto endOf = [&](double x) {
        const double width = std::max(last - first, 1e-9);
        if (x < first) return End{std::nullopt, (x - first) / width};
        if (x > last) return End{std::nullopt, (x - last) / width};
        return End{m_model.sampleAtX(x), 0};
    };
    struct Ends {
        End a;
        End b;
    };
    const auto endsOf = [&](const Range& range) {
        return range ? std::optional(Ends{endOf(range->first), endOf(range->second)}) : std::nullopt;
    };
    const auto shown = endsOf(m_userRange);
    std::vector<std::optional<Ends>> kept;
    for (const View& view : m_history) kept.push_back(endsOf(view.x));

    m_model.setXAxis(on ? plot::ChartModel::XAxis::Seconds : plot::ChartModel::XAxis::Samples);
    if (m_reference) m_reference->setXAxis(m_model.xAxis());
    const std::pair<double, double> to = m_model.dataXRange();
    const double to0 = to.first;
    const double to1 = to.second;
    const auto xOf = [&](const End& end) -> std::optional<double> {
        if (end.sample) return m_model.xAtSample(*end.sample);
        if (end.beyond == 0) return std::nullopt;
        const double width = std::max(to1 - to0, timeAxis() ? kNarrowestSeconds : kNarrowestView);
        return end.beyond < 0 ? to0 + end.beyond * width : to1 + end.beyond * width;
    };
    // A view whose ends no longer read back becomes the whole log.
    const auto rangeOf = [&](const std::optional<Ends>& ends) -> Range {
        if (!ends) return std::nullopt;
        const auto x0 = xOf(ends->a);
        const auto x1 = xOf(ends->b);
        if (!x0 || !x1 || !(*x1 > *x0)) return std::nullopt;
        return clampedRange(*x0, *x1);
    };
    m_userRange = rangeOf(shown);
    for (std::size_t i = 0; i < m_history.size(); ++i) m_history[i].x = rangeOf(kept[i]);
    m_lastXs = kNoXs;
    placeReference();
    m_tools->axisChanged();
    m_readout->hide();
    refreshNow();
}

void MeasurementChart::clearReference() {
    m_reference.reset();
    m_referenceAnchors.reset();
    m_referenceOffset = 0;
    m_referenceChanged = false;
    m_referenceLines->hide();
    for (int i = 0; i < decoder::kSeriesCount; ++i) m_referenceLines->line(i).points.clear();
    refreshNow();
    emit referenceChanged();
}

const std::vector<plot::PlotPoint>& MeasurementChart::drawnPoints(int index) const {
    return m_lines->line(index).points;
}

std::pair<double, double> MeasurementChart::clampedRange(double x0, double x1) const {
    auto [first, last] = m_model.dataXRange();
    // The run behind may reach past the shown one (a recording still shorter than it): it can be
    // looked at too.
    if (m_reference && m_reference->frames() > 0) {
        const auto [from, to] = m_reference->dataXRange();
        first = m_model.frames() > 0 ? std::min(first, from + m_referenceOffset) : from + m_referenceOffset;
        last = m_model.frames() > 0 ? std::max(last, to + m_referenceOffset) : to + m_referenceOffset;
    }
    // Against time, two periods of the frame in the middle: two frames, as on the sample axis.
    double narrowest = kNarrowestView;
    if (timeAxis()) {
        const auto middle = m_model.frameNearest((x0 + x1) / 2);
        narrowest = middle ? 2 * middle->periodTicks / decoder::kTicksPerSecond : kNarrowestSeconds;
    }
    const double span = std::max(last - first, narrowest) * (1 + 2 * kZoomOutMargin);
    const double lowest = (first + last) / 2 - span / 2;
    const double highest = lowest + span;
    const double width = std::clamp(x1 - x0, narrowest, highest - lowest);
    // Kept whole, and moved back beside the data when it was panned or zoomed away from it.
    x0 = std::clamp(x0, lowest, highest - width);
    return {x0, x0 + width};
}

void MeasurementChart::rememberView() {
    m_wheelRun = WheelRun::None;
    const View now{m_userRange, m_userYRange};
    if (!m_history.empty() && m_history.back() == now) return;
    if (m_history.size() == kViewsKept) m_history.erase(m_history.begin());
    m_history.push_back(now);
}

void MeasurementChart::showView(const View& view) {
    m_userRange = view.x;
    m_userYRange = view.y;
    m_readout->hide();
    refreshNow();
}

void MeasurementChart::stepBack() {
    if (m_history.empty()) return;
    const View view = m_history.back();
    m_history.pop_back();
    // A notch after a step back starts a run of its own.
    m_wheelRun = WheelRun::None;
    showView(view);
}

void MeasurementChart::setYRange(double y0, double y1) {
    if (!(y1 > y0) || !std::isfinite(y0) || !std::isfinite(y1)) return;
    // Not so narrow that the ticks' labels could no longer tell the values apart.
    const double narrowest = std::max(std::abs(y0), std::abs(y1)) * kNarrowestYShare;
    if (y1 - y0 < narrowest) {
        const double middle = (y0 + y1) / 2;
        std::tie(y0, y1) = std::pair{middle - narrowest / 2, middle + narrowest / 2};
    }
    showView({m_userRange, std::pair{y0, y1}});
}

void MeasurementChart::zoomYAround(double factor, double anchorY) {
    const double y0 = axisY()->min();
    const double y1 = axisY()->max();
    setYRange(anchorY - (anchorY - y0) * factor, anchorY + (y1 - anchorY) * factor);
}

void MeasurementChart::setXRange(double x0, double x1) {
    if (!(x1 > x0) || !std::isfinite(x0) || !std::isfinite(x1)) return;
    m_userRange = clampedRange(x0, x1);
    // The frame under the mouse is another one now; the next move shows it.
    m_readout->hide();
    refreshNow();
}

void MeasurementChart::bringIntoView(double x0, double x1) {
    rememberView();
    setXRange(x0, x1);
}

void MeasurementChart::zoomAround(double factor, double anchorX) {
    const auto [x0, x1] = m_userRange ? *m_userRange : std::pair{axisX()->min(), axisX()->max()};
    const double width = (x1 - x0) * factor;
    const double t = (x1 > x0) ? (anchorX - x0) / (x1 - x0) : 0.5;
    setXRange(anchorX - t * width, anchorX + (1 - t) * width);
}

void MeasurementChart::panByPixels(double dx) {
    const double perPixel = (axisX()->max() - axisX()->min()) / std::max(1.0, chart()->plotArea().width());
    setXRange(axisX()->min() - dx * perPixel, axisX()->max() - dx * perPixel);
}

void MeasurementChart::resetView() {
    if (m_userRange || m_userYRange) rememberView();
    showView({});
}

double MeasurementChart::valueAtPixel(double px) const { return chart()->mapping().valueX(px); }

QString MeasurementChart::readoutAt(double x) const {
    bool changed = false;
    const auto f = m_model.frameNearest(x, &changed);
    if (changed) return kLogChangedText;
    if (!f) return {};
    const auto seconds = m_model.secondsAt(f->sample);
    if (!seconds) return kLogChangedText;
    QString text = QStringLiteral("Отсчёт %1   Время %2 с   Обороты %3 об/мин   Угол %4°   Доп. %5")
                       .arg(f->sample)
                       .arg(*seconds, 0, 'f', 4)
                       .arg(f->speedRpm, 0, 'f', 0)
                       .arg(f->angle.degrees, 0, 'g', 10)
                       .arg(int(f->aux));
    // The plotted angle of a frame straddling the counter's wrap is far off; what it means is
    // the corrected one.
    if (decoder::angleWrapped(*f))
        text += QStringLiteral("   (с поправкой на переполнение счётчика %1°)")
                    .arg(decoder::correctedAngleDegrees(*f), 0, 'g', 10);
    if (f->resynced) text += QStringLiteral("   после пропущенных байтов");
    return text;
}

std::pair<double, double> MeasurementChart::visibleSamples() const {
    const auto samples = m_model.samplesIn(axisX()->min(), axisX()->max());
    return samples ? std::pair{double(samples->first), double(samples->second)} : std::pair{1.0, 0.0};
}

QString MeasurementChart::readoutText() const { return m_readout->isVisible() ? m_readout->text() : QString(); }

QPixmap MeasurementChart::snapshot() {
    const bool shown = m_readout->isVisible();
    m_readout->hide();
    const QPixmap image = grab();
    m_readout->setVisible(shown);
    return image;
}

void MeasurementChart::paintEvent(QPaintEvent* event) {
    const auto started = std::chrono::steady_clock::now();
    PlotView::paintEvent(event);
    m_redrawSeconds =
        m_refreshSeconds + std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void MeasurementChart::updateMargins() {
    // Margins in per cent of the chart's size: left 1, right 1, top 0, bottom 6.
    const QSize s = size();
    chart()->setMargins(QMarginsF(double(std::lround(s.width() * 0.01)), 0, double(std::lround(s.width() * 0.01)),
                                  double(std::lround(s.height() * 0.06))));
}

void MeasurementChart::resizeEvent(QResizeEvent* event) {
    PlotView::resizeEvent(event);
    updateMargins();
    refreshNow();
}

void MeasurementChart::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return;
    const auto now = std::chrono::steady_clock::now();
    const bool values = event->modifiers() & Qt::ControlModifier;
    const WheelRun run = values ? WheelRun::Values : WheelRun::Samples;
    if (m_wheelRun != run || now - m_lastWheel > kWheelRun) rememberView();
    m_wheelRun = run;
    m_lastWheel = now;
    const double factor = std::pow(kWheelZoomStep, -notches);
    if (values) zoomYAround(factor, chart()->mapping().valueY(event->position().y()));
    else zoomAround(factor, valueAtPixel(event->position().x()));
    event->accept();
}

void MeasurementChart::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Backspace || event->modifiers() != Qt::NoModifier)
        return PlotView::keyPressEvent(event);
    stepBack();
    event->accept();
}

void MeasurementChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return PlotView::mousePressEvent(event);
    if (m_tools->foldAt(event->position())) return event->accept();
    m_dragStart = event->position();
    m_dragRemembered = false;
    m_rubberBandBoth = event->modifiers() & Qt::ControlModifier;
    m_rubberBanding = m_rubberBandBoth || (event->modifiers() & Qt::ShiftModifier);
    if (m_rubberBanding) {
        if (!m_rubberBand) m_rubberBand = new QRubberBand(QRubberBand::Rectangle, this);
        m_rubberBand->setGeometry(QRect(m_dragStart->toPoint(), QSize(1, height())));
        m_rubberBand->show();
    }
    event->accept();
}

void MeasurementChart::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (m_dragStart && m_rubberBanding) {
        const QRectF area = chart()->plotArea();
        const QRectF band = m_rubberBandBoth ? QRectF(*m_dragStart, pos).normalized()
                                             : QRectF(QPointF(std::min(pos.x(), m_dragStart->x()), area.top()),
                                                      QPointF(std::max(pos.x(), m_dragStart->x()), area.bottom()));
        m_rubberBand->setGeometry(band.toRect());
    } else if (m_dragStart) {
        if (!m_dragRemembered && pos != *m_dragStart) {
            rememberView();
            m_dragRemembered = true;
        }
        panByPixels(pos.x() - m_dragStart->x());
        m_dragStart = pos;
    }
    QString text = chart()->plotArea().contains(pos) ? readoutAt(valueAtPixel(pos.x())) : QString();
    if (m_model.logChanged()) noteReadBack(false);
    // Too long for the plot (a frame with both its angles): two lines, split between fields.
    const double room = chart()->plotArea().width() - 12;
    if (m_readout->fontMetrics().horizontalAdvance(text) > room) {
        const qsizetype middle = text.size() / 2;
        const qsizetype before = text.lastIndexOf(kReadoutGap, middle);
        const qsizetype after = text.indexOf(kReadoutGap, middle);
        const qsizetype at = before < 0 ? after : after < 0 || middle - before <= after - middle ? before : after;
        if (at > 0) text = text.left(at) + '\n' + text.mid(at + kReadoutGap.size());
    }
    m_readout->setText(text);
    m_readout->adjustSize();
    m_readout->move(m_tools->readoutPlace(m_readout->size()).toPoint());
    m_readout->setVisible(!text.isEmpty());
    event->accept();
}

void MeasurementChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragStart) return PlotView::mouseReleaseEvent(event);
    if (m_rubberBanding) {
        m_rubberBand->hide();
        const QRectF band = QRectF(*m_dragStart, event->position()).normalized();
        const bool wide = band.width() >= kRubberBandMinPixels;
        if (m_rubberBandBoth && wide && band.height() >= kRubberBandMinPixels) {
            rememberView();
            const PlotMapping& at = chart()->mapping();
            m_userRange = clampedRange(at.valueX(band.left()), at.valueX(band.right()));
            setYRange(at.valueY(band.bottom()), at.valueY(band.top()));
        } else if (!m_rubberBandBoth && wide) {
            rememberView();
            setXRange(valueAtPixel(band.left()), valueAtPixel(band.right()));
        }
    }
    m_dragStart.reset();
    m_rubberBanding = false;
    event->accept();
}

void MeasurementChart::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a quick fold and unfold is still a click on the title.
    if (!m_tools->foldAt(event->position())) resetView();
    event->accept();
}

void MeasurementChart::leaveEvent(QEvent* event) {
    m_readout->hide();
    PlotView::leaveEvent(event);
}

void MeasurementChart::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Сохранить график в PNG..."), this, &MeasurementChart::savePngRequested);
    menu.addAction(QStringLiteral("Экспорт кадров в CSV..."), this, &MeasurementChart::exportCsvRequested);
    m_tools->addExportActions(menu);
    menu.addAction(QStringLiteral("Кривая угла от оборотов..."), this, &MeasurementChart::curveRequested);
    menu.addAction(QStringLiteral("Разгоны..."), this, &MeasurementChart::pullsRequested);
    menu.addAction(QStringLiteral("Сравнить с логом..."), this, &MeasurementChart::compareRequested);
    if (m_reference) {
        menu.addAction(QStringLiteral("Совместить сравнение..."), this, &MeasurementChart::alignRequested);
        menu.addAction(QStringLiteral("Убрать сравнение"), this, &MeasurementChart::clearReference);
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Сбросить масштаб"), this, &MeasurementChart::resetView);
    menu.addAction(QStringLiteral("Предыдущий масштаб\tBackspace"), this, &MeasurementChart::stepBack)
        ->setEnabled(canStepBack());
    m_tools->addMenuActions(menu, event->pos());
    menu.exec(event->globalPos());
    // The pointer may be anywhere once the menu has gone; the next move shows the frame under it.
    m_readout->hide();
}

}  // namespace darvelon::ui
