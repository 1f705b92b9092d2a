#include "curve_density.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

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

QImage CurveDensity::render(const analysis::CurveRaster& raster) {
    using analysis::CurveRaster;
    if (raster.empty() || raster.busiest() == 0) return {};
    QImage image(CurveRaster::kWidth, CurveRaster::kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double scale =
        raster.busiest() > 1 ? (kDarkestAlpha - kLightestAlpha) / std::log(double(raster.busiest())) : 0;
    // The few small counts that make up most cells, their colours worked out once.
    std::vector<QRgb> colours(std::min<std::size_t>(raster.busiest() + 1, 4096));
    const auto colourOf = [&](std::uint32_t count) {
        const int alpha = kLightestAlpha + int(scale * std::log(double(count)));
        return qPremultiply(qRgba(qRed(kMarkColour), qGreen(kMarkColour), qBlue(kMarkColour), alpha));
    };
    for (std::size_t count = 1; count < colours.size(); ++count) colours[count] = colourOf(std::uint32_t(count));
    for (int y = 0; y < CurveRaster::kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < CurveRaster::kWidth; ++x) {
            const std::uint32_t count = raster.count(x, y);
            if (count == 0) continue;
            line[x] = count < colours.size() ? colours[count] : colourOf(count);
        }
    }
    return image;
}

void CurveDensity::setRaster(const analysis::CurveRaster& raster, QImage rendered) {
    m_ranges = raster.ranges();
    m_image = rendered.isNull() ? render(raster) : std::move(rendered);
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
