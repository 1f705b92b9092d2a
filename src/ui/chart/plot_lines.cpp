#include "ui/chart/plot_lines.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace darvelon::ui {

namespace {

// A point far outside the plot must not reach the rasteriser as a coordinate it cannot hold.
// Held a million pixels beyond the edge, a line's visible part tilts by far less than a pixel.
constexpr double kFarPixels = 1 << 20;

}  // namespace

PlotLines::PlotLines(QGraphicsItem* parent) : QGraphicsItem(parent) {
    // Above the frame's grid and axes, below the cursors and panels.
    setZValue(10);
}

void PlotLines::setMapping(const PlotMapping& mapping) {
    if (mapping.area != m_map.area) prepareGeometryChange();
    m_map = mapping;
    update();
}

QRectF PlotLines::boundingRect() const { return m_map.area.adjusted(-1, -1, 1, 1); }

void PlotLines::mapToPixels(const std::vector<plot::PlotPoint>& points) {
    const QRectF& area = m_map.area;
    const double sx = m_map.scaleX();
    const double sy = m_map.scaleY();
    const double left = area.left();
    const double bottom = area.bottom();
    const auto n = qsizetype(points.size());
    m_pixels.resize(n);
    for (qsizetype k = 0; k < n; ++k) {
        const plot::PlotPoint& p = points[std::size_t(k)];
        m_pixels[k] = {left + (p.x - m_map.x0) * sx, bottom - (p.y - m_map.y0) * sy};
    }
    // Only the neighbours beyond the ends lie outside in x, and zoomed in they may lie millions
    // of pixels away: each is moved along its segment to just outside the edge.
    const auto pullIn = [](QPointF& outer, const QPointF& inner, double edgeX) {
        const double t = (edgeX - outer.x()) / (inner.x() - outer.x());
        outer = {edgeX, outer.y() + t * (inner.y() - outer.y())};
    };
    if (n >= 2 && m_pixels[0].x() < left - 1) pullIn(m_pixels[0], m_pixels[1], left - 1);
    if (n >= 2 && m_pixels[n - 1].x() > area.right() + 1) pullIn(m_pixels[n - 1], m_pixels[n - 2], area.right() + 1);
    const double highest = area.top() - kFarPixels;
    const double lowest = bottom + kFarPixels;
    for (QPointF& p : m_pixels) p.setY(std::clamp(p.y(), highest, lowest));
}

void PlotLines::drawEnvelope(QPainter* painter, const QColor& colour) {
    // One pixel column per column, from its highest to its lowest point, stretched to meet the
    // previous column so the trace stays joined across steps. A line drawn pixel by pixel costs
    // several times what a filled rectangle of the same pixels costs.
    m_rects.clear();
    int prevTop = 0;
    int prevBottom = 0;
    bool first = true;
    for (qsizetype k = 0; k < m_pixels.size();) {
        const double x = m_pixels[k].x();
        double high = m_pixels[k].y();  // on screen a higher value is a smaller y
        double low = high;
        for (++k; k < m_pixels.size() && m_pixels[k].x() == x; ++k) {
            high = std::min(high, m_pixels[k].y());
            low = std::max(low, m_pixels[k].y());
        }
        const int top = int(std::lround(high));
        const int bottom = int(std::lround(low));
        const int joinedTop = first ? top : std::min(top, prevBottom + 1);
        const int joinedBottom = first ? bottom : std::max(bottom, prevTop - 1);
        // Lines decimated to columns wider than a pixel fill each up to the next.
        const int left = int(std::floor(x));
        const int width =
            m_wideColumns && k < m_pixels.size() ? std::max(1, int(std::floor(m_pixels[k].x())) - left) : 1;
        m_rects.push_back(QRect(left, joinedTop, width, joinedBottom - joinedTop + 1));
        prevTop = top;
        prevBottom = bottom;
        first = false;
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawRects(m_rects.data(), int(m_rects.size()));
}

void PlotLines::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (!m_map.valid()) return;
    // Half a pixel more on each side keeps a line that runs along an edge of the plot visible.
    painter->setClipRect(m_map.area.adjusted(-0.5, -0.5, 0.5, 0.5));
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        // A line needs two points: a lone point draws nothing, as it did in the series.
        if (line.points.size() < 2 || !line.shown) continue;
        mapToPixels(line.points);
        if (line.shape == plot::Decimation::Envelope) {
            drawEnvelope(painter, line.colour);
        } else {
            painter->setPen(QPen(line.colour, 1));
            // A point with no value breaks the line: frames the log no longer holds.
            for (qsizetype from = 0; from < m_pixels.size();) {
                qsizetype to = from;
                while (to < m_pixels.size() && m_pixels[to].y() == m_pixels[to].y()) ++to;
                if (to - from >= 2) painter->drawPolyline(m_pixels.constData() + from, int(to - from));
                from = to + 1;
            }
        }
    }
}

}  // namespace darvelon::ui
