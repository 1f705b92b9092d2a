#include "ui/curve/curve_density.h"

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

void CurveDensity::setMapping(const PlotMapping& mapping) {
    if (mapping.area != m_map.area) prepareGeometryChange();
    m_map = mapping;
    update();
}

QRectF CurveDensity::target() const {
    if (!m_map.valid() || !(m_map.y1 > m_map.y0)) return {};
    return QRectF(m_map.pixel(m_ranges.rpmLow, m_ranges.degHigh), m_map.pixel(m_ranges.rpmHigh, m_ranges.degLow));
}

QRectF CurveDensity::boundingRect() const { return m_map.area; }

void CurveDensity::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (m_image.isNull()) return;
    painter->setClipRect(m_map.area);
    painter->drawImage(target(), m_image);
}

}  // namespace darvelon::ui
