/*
 * Paints the curve window's lines in the parent's pixels: setLines and setReferenceMean store
 * data-coordinate points, setMapping stores the PlotMapping that toPixels uses to place them, and
 * each setter asks for a repaint. paint draws the legend first, in the strip above the plot area,
 * then, only with a valid mapping and clipped to the plot, the dashed reference mean, the band
 * from lowest to highest angle, the mean line and a dot per bin. boundingRect covers the plot, the
 * legend strip and the dot radius, so none of this is cut off.
 */
#include "ui/curve/curve_lines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace darvelon::ui {

namespace {

const QColor kBandFill(240, 150, 40, 35);
const QColor kBandEdge(220, 120, 20, 160);
const QColor kMeanColour(170, 20, 20);
const QColor kReferenceColour(60, 90, 200);
constexpr double kMeanWidth = 2;
constexpr double kDotSize = 3;
constexpr double kSwatch = 8;
constexpr double kLegendGap = 16;
const QColor kLegendText(0x40, 0x40, 0x44);

struct LegendEntry {
    QString text;
    QColor fill;
    QColor edge;
};

// The band's swatch takes an opaque pale fill instead of the translucent kBandFill; the third
// entry appears only while a reference mean is set.
std::vector<LegendEntry> legendEntries(bool compared) {
    std::vector<LegendEntry> entries = {
        LegendEntry{QStringLiteral("Угол: от наименьшего до наибольшего"), QColor(250, 235, 215), kBandEdge},
        LegendEntry{QStringLiteral("Средний угол"), kMeanColour, kMeanColour}};
    if (compared)
        entries.push_back({QStringLiteral("Средний угол сравниваемого лога"), kReferenceColour, kReferenceColour});
    return entries;
}

}  // namespace

// One text line rounded up plus 12 px: a font 15.2 px high gives 28.
double CurveLines::legendHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).height()) + 12; }

CurveLines::CurveLines(const QFont& font, QGraphicsItem* parent) : QGraphicsItem(parent), m_font(font) {
    // Over the frames' density picture, under nothing.
    setZValue(10);
}

void CurveLines::setLines(QList<QPointF> mean, QList<QPointF> lower, QList<QPointF> upper) {
    m_mean = std::move(mean);
    m_lower = std::move(lower);
    m_upper = std::move(upper);
    update();
}

void CurveLines::setReferenceMean(QList<QPointF> mean) {
    m_referenceMean = std::move(mean);
    update();
}

void CurveLines::setMapping(const PlotMapping& mapping) {
    // Called before the change because the bounding rect follows the mapping's area.
    prepareGeometryChange();
    m_map = mapping;
    update();
}

// The plot and the legend's band above it.
QRectF CurveLines::boundingRect() const {
    // The negative top reaches up over the legend strip; kDotSize on every side keeps dots on the
    // plot's edges inside.
    return m_map.area.adjusted(-kDotSize, -legendHeight(m_font) - kDotSize, kDotSize, kDotSize);
}

QPolygonF CurveLines::toPixels(const QList<QPointF>& points) const {
    QPolygonF pixels;
    pixels.reserve(points.size());
    for (const QPointF& p : points) pixels.append(m_map.pixel(p.x(), p.y()));
    return pixels;
}

void CurveLines::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    paintLegend(painter);
    if (!m_map.valid()) return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setClipRect(m_map.area);
    if (!m_referenceMean.isEmpty()) {
        // Under the shown log's mean, dashed, so that the two stay apart where they meet.
        painter->setPen(QPen(kReferenceColour, kMeanWidth, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPolyline(toPixels(m_referenceMean));
    }
    // Without a mean no band is drawn either, whatever lower and upper hold.
    if (m_mean.isEmpty()) return;
    // The band: along the highest angles, back along the lowest.
    const QPolygonF upper = toPixels(m_upper);
    const QPolygonF lower = toPixels(m_lower);
    QPolygonF band = upper;
    // Lower reversed closes one polygon: with bins A, B, C it runs upper A, B, C, then lower C, B,
    // A.
    for (auto it = lower.crbegin(); it != lower.crend(); ++it) band.append(*it);
    // Filled without a pen, then outlined without a brush, so the fill and the edge each keep
    // their own colour.
    painter->setPen(Qt::NoPen);
    painter->setBrush(kBandFill);
    painter->drawPolygon(band);
    painter->setPen(QPen(kBandEdge, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPolygon(band);

    const QPolygonF mean = toPixels(m_mean);
    painter->setPen(QPen(kMeanColour, kMeanWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPolyline(mean);
    // A lone bin still shows as a dot.
    painter->setPen(Qt::NoPen);
    painter->setBrush(kMeanColour);
    for (const QPointF& p : mean) painter->drawEllipse(p, kDotSize, kDotSize);
}

void CurveLines::paintLegend(QPainter* painter) const {
    const QFontMetricsF metrics(m_font);
    const auto entries = legendEntries(!m_referenceMean.isEmpty());
    double width = 0;
    for (const LegendEntry& e : entries) width += kSwatch + 4 + metrics.horizontalAdvance(e.text);
    // Gaps only between entries: two entries take one gap, three take two.
    width += kLegendGap * double(entries.size() - 1);
    // Centred over the plot area: 300 px of legend over a plot centred at 400 starts at 250.
    double x = m_map.area.center().x() - width / 2;
    // Middle of the strip above the plot, raised 2 px; the window's top margin is legendHeight, so
    // the strip is exactly that room.
    const double middle = m_map.area.top() - legendHeight(m_font) / 2 - 2;
    painter->setFont(m_font);
    for (const LegendEntry& e : entries) {
        painter->setPen(QPen(e.edge, 1));
        painter->setBrush(e.fill);
        painter->drawRect(QRectF(x, middle - kSwatch / 2, kSwatch, kSwatch));
        x += kSwatch + 4;
        painter->setPen(kLegendText);
        // A baseline that centres the text's line height on the swatch's middle.
        painter->drawText(QPointF(x, middle - metrics.height() / 2 + metrics.ascent()), e.text);
        x += metrics.horizontalAdvance(e.text) + kLegendGap;
    }
}

}  // namespace darvelon::ui
