/*
 * Creates the chart's overlay items as children of its plot frame and wires them to the chart.
 * Axis tick changes and frame mapping changes run viewChanged. That hands the new mapping to the
 * cursors, doubtful marks and time labels, then calls placePanels. placePanels refills the legend,
 * cursor, status and notes panels and lays them out in a fixed order, each clear of those before
 * it, recording their rectangles in m_taken, which readoutPlace also reads. The event filter
 * tracks the mouse over the viewport so the A and B keys can place cursors where it points.
 */
#include "ui/chart/chart_tools.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <cmath>

#include "measure/recent_range.h"
#include "ui/chart/chart_legend.h"
#include "ui/chart/doubtful_marks.h"
#include "ui/chart/live_status.h"
#include "ui/chart/measurement_chart.h"
#include "ui/chart/overlay_panel.h"
#include "ui/chart/plot_lines.h"
#include "ui/chart/time_axis_labels.h"
#include "ui/log_changed.h"

namespace darvelon::ui {

namespace {

constexpr double kPanelInset = 6;
// Room above and below the points when the left axis is fitted to them.
constexpr double kFitMargin = 0.03;
// Window lengths in seconds offered in the follow menu, besides the whole record.
constexpr std::array<double, 3> kFollowChoices{10, 60, 300};

// The keys A and B, and the keys in their place on a Russian layout (Ф and И).
std::optional<ChartCursors::Cursor> cursorKey(int key) {
    if (key == Qt::Key_A || key == 0x424) return ChartCursors::Cursor::A;
    if (key == Qt::Key_B || key == 0x418) return ChartCursors::Cursor::B;
    return std::nullopt;
}

}  // namespace

ChartTools::ChartTools(MeasurementChart& chart) : m_chart(chart) {
    PlotFrame* frame = chart.chart();
    m_cursors = new ChartCursors(chart.model(), frame);
    m_timeLabels = new TimeAxisLabels(chart.model(), *frame);
    m_legend = new OverlayPanel(chart.font(), frame);
    m_cursorPanel = new OverlayPanel(chart.font(), frame);
    m_statusPanel = new OverlayPanel(chart.font(), frame);
    m_notes = new OverlayPanel(chart.font(), frame);
    m_doubtful = new DoubtfulMarks(frame);
    m_legend->setTitle(QStringLiteral("Легенда"));
    m_cursorPanel->setTitle(QStringLiteral("Курсоры"));
    m_statusPanel->setTitle(QStringLiteral("Приём"));
    // LiveStatus gets the view description from viewState, and each of its refreshes lays the
    // panels out again.
    m_liveStatus = std::make_unique<LiveStatus>([this] { return viewState(); }, *m_statusPanel);
    connect(m_liveStatus.get(), &LiveStatus::refreshed, this, &ChartTools::placePanels);
    connect(chart.axisX(), &ValueAxis::tickIntervalChanged, this, &ChartTools::viewChanged);
    connect(frame, &PlotFrame::mappingChanged, this, &ChartTools::viewChanged);
    // The legend names the run compared while there is one.
    connect(&chart, &MeasurementChart::referenceChanged, this, &ChartTools::placePanels);
    // Key presses reach the chart and mouse moves reach its viewport, so the filter watches both;
    // the destructor removes it from both.
    chart.installEventFilter(this);
    chart.viewport()->installEventFilter(this);
}

ChartTools::~ChartTools() {
    m_chart.viewport()->removeEventFilter(this);
    m_chart.removeEventFilter(this);
}

std::pair<double, double> ChartTools::followedRange() const {
    // With a follow window, only the last N seconds of the model; otherwise the whole data range.
    return m_followSeconds ? measure::recentRange(m_chart.model(), *m_followSeconds) : m_chart.model().dataXRange();
}

std::pair<double, double> ChartTools::yRange(double maxY, const plot::ViewLines& view) const {
    // Unfitted, the left axis runs from zero to the chart's maximum.
    if (!m_fitY) return {0, maxY};
    plot::MinMax range;
    for (int i = 0; i < decoder::kSeriesCount; ++i)
        if (lineShown(i)) range.include(view.fit[std::size_t(i)]);
    // Any result that is not an ordered pair falls back to zero to maxY; the comparison is false
    // for NaN too.
    if (!(range.max >= range.min)) return {0, maxY};
    const auto [lo, hi] = std::pair{range.min, range.max};
    // Margin is 3% of the spread, e.g. 100..300 gives 6, so 94..306. A flat value gets 3% of its
    // size but at least 1, e.g. 200 gives 6 and 0 gives 1, so the axis keeps a height.
    const double margin = hi > lo ? (hi - lo) * kFitMargin : std::max(1.0, std::abs(hi) * kFitMargin);
    return {lo - margin, hi + margin};
}

void ChartTools::addExportActions(QMenu& menu) {
    menu.addAction(QStringLiteral("Экспорт видимого участка в CSV..."), this, &ChartTools::exportVisibleCsvRequested);
}

void ChartTools::addMenuActions(QMenu& menu, QPointF at) {
    // Both cursor entries are enabled only when the menu's point lies in the plot area and a frame
    // is near its x.
    const bool onFrame = m_chart.chart()->plotArea().contains(at) && m_chart.model().frameNearest(valueAtPixel(at.x()));
    menu.addSeparator();
    const std::pair<ChartCursors::Cursor, QString> cursors[] = {
        {ChartCursors::Cursor::A, QStringLiteral("Поставить курсор A (клавиша A)")},
        {ChartCursors::Cursor::B, QStringLiteral("Поставить курсор B (клавиша B)")}};
    for (const auto& [which, text] : cursors) {
        // Captures the point where the menu was opened, not where the mouse is when the entry is
        // chosen.
        QAction* place = menu.addAction(text, this, [this, which = which, at] { placeCursor(which, at); });
        place->setEnabled(onFrame);
    }
    QAction* clear = menu.addAction(QStringLiteral("Убрать курсоры"), this, [this] {
        m_cursors->clear();
        placePanels();
    });
    clear->setEnabled(!m_cursors->empty());
    menu.addSeparator();

    // Adds a checkable action showing the current state; `set` receives the new checked state on
    // each toggle.
    const auto toggle = [this](QMenu& into, const QString& text, bool on, auto set) {
        QAction* action = into.addAction(text);
        action->setCheckable(true);
        action->setChecked(on);
        connect(action, &QAction::toggled, this, set);
    };
    toggle(menu, QStringLiteral("Ось X: время"), m_chart.timeAxis(), [this](bool on) { setTimeAxis(on); });
    toggle(menu, QStringLiteral("Ось X в секундах"), secondsAxis(), [this](bool on) { setSecondsAxis(on); });
    // Against time the axis's own labels are the seconds.
    menu.actions().constLast()->setEnabled(!m_chart.timeAxis());
    toggle(menu, QStringLiteral("Ось Y по видимым точкам"), m_fitY, [this](bool on) { setFitY(on); });
    toggle(menu, QStringLiteral("Легенда"), m_legendShown, [this](bool on) { setLegendShown(on); });
    toggle(menu, QStringLiteral("Отметить сомнительные кадры"), doubtfulShown(),
           [this](bool on) { setDoubtfulShown(on); });
    QMenu* lines = menu.addMenu(QStringLiteral("Линии"));
    const std::pair<int, QString> names[] = {{decoder::kSpeedOddSeries, QStringLiteral("Обороты (красная)")},
                                             {decoder::kSpeedEvenSeries, QStringLiteral("Обороты (синяя)")},
                                             {decoder::kAngleSeries, QStringLiteral("Угол x100 (чёрная)")},
                                             {decoder::kAuxSeries, QStringLiteral("Доп. x10 (зелёная)")}};
    for (const auto& [series, text] : names)
        toggle(*lines, text, lineShown(series), [this, series = series](bool on) { setLineShown(series, on); });

    QMenu* follow = menu.addMenu(QStringLiteral("Следить за последними N с"));
    // A QActionGroup is exclusive by default, so only one follow choice stays checked; the group
    // belongs to the submenu.
    auto* choices = new QActionGroup(follow);
    const auto choice = [&](const QString& text, std::optional<double> seconds) {
        QAction* action = follow->addAction(text);
        action->setCheckable(true);
        // The optionals compare equal when both are empty, so the "off" entry is checked while
        // nothing is followed.
        action->setChecked(m_followSeconds == seconds);
        choices->addAction(action);
        connect(action, &QAction::triggered, this, [this, seconds] { setFollowSeconds(seconds); });
    };
    for (const double seconds : kFollowChoices) choice(QStringLiteral("%1 с").arg(seconds), seconds);
    choice(QStringLiteral("Выкл. (вся запись)"), std::nullopt);
    toggle(menu, QStringLiteral("Состояние записи"), m_liveStatus->shown(),
           [this](bool on) { m_liveStatus->setShown(on); });
}

void ChartTools::dataCleared() {
    // Clears the cursors and both notes, then viewChanged redraws the overlays and panels for the
    // empty chart.
    m_cursors->clear();
    m_partial = false;
    m_logChanged = false;
    viewChanged();
}

void ChartTools::notePartial() {
    m_partial = true;
    placePanels();
}

void ChartTools::noteLogChanged() {
    // Repeated notices change nothing, so the panels are not laid out again.
    if (m_logChanged) return;
    m_logChanged = true;
    placePanels();
}

bool ChartTools::placeCursor(ChartCursors::Cursor which, QPointF at) {
    if (!m_chart.chart()->plotArea().contains(at)) return false;
    return placeCursorAt(which, valueAtPixel(at.x()));
}

bool ChartTools::placeCursorAt(ChartCursors::Cursor which, double x) {
    const bool placed = m_cursors->place(which, x);
    // Placing reads the frames between the cursors: a change found there is told as anywhere.
    if (m_chart.model().logChanged()) m_chart.noteReadBack(false);
    if (!placed) return false;
    placePanels();
    return true;
}

void ChartTools::setSecondsAxis(bool on) {
    m_secondsAxis = on;
    // The laid-over seconds show only on the sample axis; against time, the axis labels already
    // give seconds.
    m_timeLabels->setShown(on && !m_chart.timeAxis());
}

bool ChartTools::secondsAxis() const { return m_secondsAxis; }

void ChartTools::setTimeAxis(bool on) { m_chart.setTimeAxis(on); }

// Reapplies the stored seconds choice for the new axis, so leaving the time axis brings the labels
// back if they were asked for.
void ChartTools::axisChanged() { setSecondsAxis(m_secondsAxis); }

void ChartTools::setFitY(bool on) {
    m_fitY = on;
    m_chart.refreshNow();
}

void ChartTools::setLineShown(int series, bool shown) {
    m_chart.lines().line(series).shown = shown;
    m_chart.refreshNow();
    placePanels();
}

bool ChartTools::lineShown(int series) const { return m_chart.lines().line(series).shown; }

void ChartTools::setDoubtfulShown(bool shown) {
    m_doubtful->setVisible(shown);
    viewChanged();
}

bool ChartTools::doubtfulShown() const { return m_doubtful->isVisible(); }

void ChartTools::setLegendShown(bool shown) {
    m_legendShown = shown;
    placePanels();
}

void ChartTools::setFollowSeconds(std::optional<double> seconds) {
    m_followSeconds = seconds;
    m_chart.refreshNow();
    // The status text comes from viewState, which reads m_followSeconds.
    m_liveStatus->refresh();
}

bool ChartTools::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_chart.viewport()) {
        // Position in viewport coordinates; Leave forgets it, so the A and B keys do nothing while
        // the mouse is outside.
        if (event->type() == QEvent::MouseMove) m_mouse = static_cast<QMouseEvent*>(event)->position();
        else if (event->type() == QEvent::Leave) m_mouse.reset();
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto which = cursorKey(key->key());
        // Only an unmodified A or B key, with the mouse over the view, is consumed; every other
        // key passes on to the chart.
        if (which && key->modifiers() == Qt::NoModifier && m_mouse) {
            placeCursor(*which, *m_mouse);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChartTools::viewChanged() {
    const PlotMapping& map = m_chart.chart()->mapping();
    m_cursors->setMapping(map);
    // Read only while shown: finding them may decode the frames in view.
    if (m_doubtful->isVisible())
        m_doubtful->setMarks(m_chart.model().doubtfulIn(map.x0, map.x1, int(map.area.width())), map);
    m_timeLabels->viewChanged();
    placePanels();
}

void ChartTools::placePanels() {
    m_legend->setRows(m_legendShown ? legendRows(m_chart) : std::vector<OverlayPanel::Row>{});
    m_cursorPanel->setRows(m_cursors->panelRows());
    std::vector<OverlayPanel::Row> notes;
    if (m_partial) notes.push_back({{kPartialOpenText}, {}});
    if (m_logChanged) notes.push_back({{kLogChangedText}, {}});
    if (m_chart.reference() && m_chart.referenceLogChanged())
        notes.push_back(
            {{QStringLiteral("Сравниваемый лог изменился на диске после чтения: изменённый участок не показывается")},
             {}});
    m_notes->setRows(std::move(notes));
    // Each in its corner, or failing that in the next place that keeps clear of the panels
    // already placed; one that fits nowhere clear is folded to its title line.
    m_taken.clear();
    const QRectF area = m_chart.chart()->plotArea();
    const QPointF topLeft = area.topLeft() + QPointF(kPanelInset, kPanelInset);
    const auto belowTaken = [this, topLeft] {
        double y = topLeft.y();
        for (const QRectF& r : m_taken) y = std::max(y, r.bottom() + kPanelInset);
        return y;
    };
    for (OverlayPanel* panel : {m_legend, m_cursorPanel})
        placeClear(*panel, {[&](QSizeF) { return QPointF(topLeft.x(), belowTaken()); }});
    // Worked out from the size the panel has at the time: folded, it sits lower.
    const auto bottomLeft = [&](QSizeF size) {
        return QPointF(topLeft.x(), area.bottom() - kPanelInset - size.height());
    };
    const auto bottomRight = [&](QSizeF size) {
        return QPointF(area.right() - kPanelInset - size.width(), area.bottom() - kPanelInset - size.height());
    };
    const auto topRight = [&](QSizeF size) { return QPointF(area.right() - kPanelInset - size.width(), topLeft.y()); };
    // Status tries the bottom left and then the bottom right; the notes try the bottom right and
    // then the top right.
    placeClear(*m_statusPanel, {bottomLeft, bottomRight});
    placeClear(*m_notes, {bottomRight, topRight});
}

void ChartTools::placeClear(OverlayPanel& panel, const std::vector<Place>& places) {
    // A hidden panel takes no space and keeps its position.
    if (!panel.isVisible()) return;
    const auto clearAt = [&](QPointF at) {
        const QRectF r(at, panel.size());
        // A place counts only if it overlaps no panel already placed and lies wholly inside the
        // plot area.
        return std::none_of(m_taken.begin(), m_taken.end(), [&](const QRectF& t) { return t.intersects(r); }) &&
               m_chart.chart()->plotArea().contains(r);
    };
    // A panel the user folded stays folded; one folded for want of room opens again when there is.
    if (m_foldedForRoom.remove(&panel)) panel.setFolded(false);
    bool foldedHere = false;
    // Tries every place at the panel's current size; if none is clear, folds the panel once and
    // tries again with its smaller size.
    for (;;) {
        for (const Place& place : places) {
            const QPointF at = place(panel.size());
            if (!clearAt(at)) continue;
            if (foldedHere) m_foldedForRoom.insert(&panel);
            panel.setPos(at);
            m_taken.push_back(QRectF(at, panel.size()));
            return;
        }
        // Already folded, by the user or here, or with no title line to fold to, it cannot shrink
        // further.
        if (panel.folded() || !panel.titleRect().isValid()) break;
        panel.setFolded(true);
        foldedHere = true;
    }
    // Clear nowhere: where it belongs, as it was.
    if (foldedHere) panel.setFolded(false);
    // The panel goes to its first place even if it overlaps, and is still recorded in m_taken.
    const QPointF at = places.front()(panel.size());
    panel.setPos(at);
    m_taken.push_back(QRectF(at, panel.size()));
}

bool ChartTools::foldAt(QPointF at) {
    // Only these three panels fold by a click; the notes panel does not.
    for (OverlayPanel* panel : {m_legend, m_cursorPanel, m_statusPanel}) {
        if (!panel->titleRect().contains(at)) continue;
        // A fold by the user is no longer one for room, so placement will not reopen it.
        m_foldedForRoom.remove(panel);
        panel->setFolded(!panel->folded());
        placePanels();
        return true;
    }
    return false;
}

QPointF ChartTools::readoutPlace(QSizeF size) const {
    // Top right, or below whatever stands there.
    const QRectF area = m_chart.chart()->plotArea();
    QRectF place(QPointF(area.right() - 4 - size.width(), area.top() + 4), size);
    // Passes repeat until one moves nothing, because dropping below one rectangle can land on
    // another already checked in the same pass.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRectF& r : m_taken) {
            if (!r.intersects(place)) continue;
            place.moveTop(r.bottom() + kPanelInset);
            moved = true;
        }
    }
    return place.topLeft();
}

QString ChartTools::viewState() const {
    // The chart is not following its data, so the scale was set by hand.
    if (!m_chart.following()) return QStringLiteral("Вид: масштаб задан вручную (двойной щелчок — следить)");
    if (m_followSeconds) return QStringLiteral("Вид: следит за последними %1 с").arg(*m_followSeconds);
    return QStringLiteral("Вид: следит за всей записью");
}

// Converts a view pixel to an x value through the plot's current mapping.
double ChartTools::valueAtPixel(double px) const { return m_chart.chart()->mapping().valueX(px); }

}  // namespace darvelon::ui
