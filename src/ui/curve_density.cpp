#include "curve_density.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace darvelon::ui {

namespace {

// A lone frame still shows; the busiest cell is the darkest, and the steps between follow the
// logarithm of the count, since a steady speed piles up thousands of frames in a few cells.
constexpr int kLightestAlpha = 90;
constexpr int kDarkestAlpha = 230;
constexpr QRgb kMarkColour = qRgb(40, 70, 150);

}  // namespace

CurveDensity::CurveDensity(QGraphicsItem* parent) : QGraphicsItem(parent) {
    // Above the grid, below the band and the mean line.
    setZValue(3.5);
}

void CurveDensity::setRaster(const analysis::CurveRaster& raster) {
    m_ranges = raster.ranges();
    if (raster.empty() || raster.busiest() == 0) {
        m_image = QImage();
        update();
        return;
    }
    using analysis::CurveRaster;
    m_image = QImage(CurveRaster::kWidth, CurveRaster::kHeight, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    const double scale =
        raster.busiest() > 1 ? (kDarkestAlpha - kLightestAlpha) / std::log(double(raster.busiest())) : 0;
    for (int y = 0; y < CurveRaster::kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        for (int x = 0; x < CurveRaster::kWidth; ++x) {
            const std::uint32_t count = raster.count(x, y);
            if (count == 0) continue;
            const int alpha = kLightestAlpha + int(scale * std::log(double(count)));
            line[x] = qPremultiply(qRgba(qRed(kMarkColour), qGreen(kMarkColour), qBlue(kMarkColour), alpha));
        }
    }
    update();
}

void CurveDensity::setArea(const QRectF& area) {
    if (area == m_area) return;
    prepareGeometryChange();
    m_area = area;
    update();
}

void CurveDensity::setView(const QRectF& area, double x0, double x1, double y0, double y1) {
    m_x0 = x0;
    m_x1 = x1;
    m_y0 = y0;
    m_y1 = y1;
    setArea(area);
    update();
}

QRectF CurveDensity::target() const {
    if (!(m_x1 > m_x0) || !(m_y1 > m_y0)) return {};
    const double sx = m_area.width() / (m_x1 - m_x0);
    const double sy = m_area.height() / (m_y1 - m_y0);
    return QRectF(
        QPointF(m_area.left() + (m_ranges.rpmLow - m_x0) * sx, m_area.top() + (m_y1 - m_ranges.degHigh) * sy),
        QPointF(m_area.left() + (m_ranges.rpmHigh - m_x0) * sx, m_area.top() + (m_y1 - m_ranges.degLow) * sy));
}

QRectF CurveDensity::boundingRect() const { return m_area; }

void CurveDensity::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (m_image.isNull()) return;
    painter->setClipRect(m_area);
    painter->drawImage(target(), m_image);
}

}  // namespace darvelon::ui
