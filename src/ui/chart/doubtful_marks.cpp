#include "ui/chart/doubtful_marks.h"

#include <QPainter>
#include <QPolygonF>
#include <cmath>

namespace darvelon::ui {

namespace {

const QColor kMarkColour(230, 120, 0);
constexpr double kMarkSize = 6;
constexpr std::size_t kMarksWithLines = 50;

}  // namespace

DoubtfulMarks::DoubtfulMarks(QGraphicsItem* parent) : QGraphicsItem(parent) {
    // Over the lines (10) and the cursors (15), under the panels (20).
    setZValue(16);
    setVisible(false);
}

void DoubtfulMarks::setMarks(std::vector<double> samples, const PlotMapping& mapping) {
    prepareGeometryChange();
    m_samples = std::move(samples);
    m_map = mapping;
    update();
}

QRectF DoubtfulMarks::boundingRect() const { return m_map.area.adjusted(-kMarkSize, -1, kMarkSize, 1); }

void DoubtfulMarks::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (!m_map.valid()) return;
    const QRectF& area = m_map.area;
    painter->setPen(Qt::NoPen);
    painter->setBrush(kMarkColour);
    double drawnAt = -1e9;
    // A faint line through the plot finds a lone mark; among many it would only tint the lines.
    const bool withLines = m_samples.size() <= kMarksWithLines;
    for (const double sample : m_samples) {
        const double x = std::floor(m_map.pixelX(sample)) + 0.5;
        if (x < area.left() || x > area.right() || x - drawnAt < 1) continue;
        drawnAt = x;
        // A small triangle pointing down at the frame.
        const QPolygonF triangle{
            {x - kMarkSize / 2, area.top()}, {x + kMarkSize / 2, area.top()}, {x, area.top() + kMarkSize}};
        painter->drawPolygon(triangle);
        if (!withLines) continue;
        painter->setPen(QPen(QColor(230, 120, 0, 70), 1));
        painter->drawLine(QPointF(x, area.top() + kMarkSize), QPointF(x, area.bottom()));
        painter->setPen(Qt::NoPen);
    }
}

}  // namespace darvelon::ui
