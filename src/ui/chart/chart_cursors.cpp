/*
 * Keeps up to two cursor points, each pinned to the frame the model's frameNearest picks, and
 * measures the span between them again whenever a cursor is placed while both exist. panelRows
 * turns the points and that measurement into rows for an overlay panel. paint draws each point as
 * a dashed vertical line, at the pixel the current PlotMapping gives for its seconds or its
 * sample, whichever the model's x axis uses. setMapping must follow every view change so the lines
 * track their frames.
 */
#include "ui/chart/chart_cursors.h"

#include <QPainter>
#include <cmath>

#include "ui/log_changed.h"

namespace darvelon::ui {

namespace {

// Index 0 is cursor A and 1 is B, matching the Cursor values cast to size_t.
const std::array<QColor, 2> kCursorColours{QColor(190, 0, 190), QColor(220, 110, 0)};
const std::array<QString, 2> kCursorNames{QStringLiteral("A"), QStringLiteral("B")};

QString seconds(double s) { return QString::number(s, 'f', 4); }
QString rpm(double r) { return QString::number(r, 'f', 0); }
QString degrees(double d) { return QString::number(d, 'f', 2); }

}  // namespace

ChartCursors::ChartCursors(const plot::ChartModel& model, QGraphicsItem* parent)
    : QGraphicsItem(parent), m_model(model) {
    // Over the lines (10), under the panels (20).
    setZValue(15);
}

bool ChartCursors::place(Cursor which, double x) {
    const auto f = m_model.frameNearest(x);
    // No frame near x, or no point for that frame, returns false before anything is touched.
    const auto placed = f ? measure::framePoint(m_model, f->sample) : std::nullopt;
    if (!placed) return false;
    auto& point = m_points[std::size_t(which)];
    point = placed;
    // The old span is dropped first: with one cursor set no measurement remains, and with both it
    // is measured afresh.
    m_span.reset();
    if (m_points[0] && m_points[1]) m_span = measure::measureSpan(m_model, m_points[0]->sample, m_points[1]->sample);
    update();
    return true;
}

void ChartCursors::clear() {
    m_points = {};
    m_span.reset();
    update();
}

std::optional<std::int64_t> ChartCursors::sample(Cursor which) const {
    const auto& point = m_points[std::size_t(which)];
    return point ? std::optional(point->sample) : std::nullopt;
}

std::vector<OverlayPanel::Row> ChartCursors::panelRows() const {
    if (empty()) return {};
    std::vector<OverlayPanel::Row> rows;
    rows.push_back(
        {{QString(), QStringLiteral("Время, с"), QStringLiteral("Отсчёт"), QStringLiteral("Обороты, об/мин")}, {}});
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        if (!m_points[i]) continue;
        const auto& p = *m_points[i];
        rows.push_back(
            {{kCursorNames[i], seconds(p.seconds), QString::number(p.sample), rpm(p.speedRpm)}, kCursorColours[i]});
    }
    // When both cursors are placed but there is no span and the model's log changed on disk, one
    // row with the log-changed text stands in for the figures.
    if (!m_span && m_points[0] && m_points[1] && m_model.logChanged()) {
        rows.push_back({{QStringLiteral("От A до B: ") + kLogChangedText}, {}});
        return rows;
    }
    if (!m_span) return rows;
    const auto& s = *m_span;
    rows.push_back(
        {{QStringLiteral("B − A"), seconds(s.seconds), QString::number(s.b.sample - s.a.sample), rpm(s.speedRpm)}, {}});
    // The acceleration is optional in the measurement, and a dash is shown when it is absent.
    rows.push_back({{QStringLiteral("Ускорение %1 об/мин/с").arg(s.rpmPerSecond ? rpm(*s.rpmPerSecond) : "—")}, {}});
    rows.push_back({{QStringLiteral("Угол от A до B: среднее %1°, %2…%3°")
                         .arg(degrees(s.angleMean), degrees(s.angleMin), degrees(s.angleMax))},
                    {}});
    if (s.doubtful > 0)
        rows.push_back({{QStringLiteral("Сомнительных кадров от A до B: %1 из %2").arg(s.doubtful).arg(s.frames)}, {}});
    return rows;
}

void ChartCursors::setMapping(const PlotMapping& mapping) {
    // boundingRect derives from m_map.area, so the scene must be told before the mapping changes.
    prepareGeometryChange();
    m_map = mapping;
    update();
}

QRectF ChartCursors::boundingRect() const { return m_map.area.adjusted(-1, -1, 1, 1); }

void ChartCursors::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (!m_map.valid()) return;
    const QRectF& area = m_map.area;
    painter->setClipRect(area.adjusted(-0.5, -0.5, 0.5, 0.5));
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        if (!m_points[i]) continue;
        const bool inTime = m_model.xAxis() == plot::ChartModel::XAxis::Seconds;
        const double x = m_map.pixelX(inTime ? m_points[i]->seconds : double(m_points[i]->sample));
        // A cursor more than a pixel outside the plot is skipped; the clip rectangle trims the
        // rest.
        if (x < area.left() - 1 || x > area.right() + 1) continue;
        // Centres the one-pixel line on a pixel column so it stays sharp, e.g. x 120.7 becomes
        // 120.5.
        const double column = std::floor(x) + 0.5;
        painter->setPen(QPen(kCursorColours[i], 1, Qt::DashLine));
        painter->drawLine(QPointF(column, area.top()), QPointF(column, area.bottom()));
        painter->setPen(kCursorColours[i]);
        painter->drawText(QPointF(column + 3, area.bottom() - 4), kCursorNames[i]);
    }
}

}  // namespace darvelon::ui
