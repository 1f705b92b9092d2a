/*
 * Lays a chart's frame out and paints it. layOut() reserves room around the plot area for the
 * margins, the widest tick labels and the axis titles, builds the PlotMapping from that area, or a
 * fixed one, and the axes' ranges, and signals when it moved; it reruns on each change of size,
 * margins, fixed area or either axis. paint() draws from the stored mapping alone, so the reserved
 * room and what is drawn in it must stay in step.
 */
#include "ui/chart/plot_frame.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace darvelon::ui {

namespace {

// Pale lines, so the data stays what the eye reads first.
const QColor kGridColour(0xe2, 0xe2, 0xe2);
const QColor kAxisColour(0xd6, 0xd6, 0xd6);
const QColor kLabelColour(0x40, 0x40, 0x44);
// Before a left label, and around a title.
constexpr double kLabelGap = 3;
constexpr double kTitleGap = 4;

// Widest label at the present ticks: all of it is reserved left of the plot for the value axis,
// half of it right of the plot for the sample axis.
double widestLabel(const ValueAxis& axis, const QFontMetricsF& metrics) {
    double widest = 0;
    for (const double at : axis.ticks()) widest = std::max(widest, metrics.horizontalAdvance(axis.label(at)));
    return widest;
}

}  // namespace

PlotFrame::PlotFrame(QGraphicsItem* parent)
    : QGraphicsObject(parent), m_axisX(QStringLiteral("%.0f")), m_axisY(QStringLiteral("%.12g")) {
    // The application's font, not the window's: the window's is the small dialog font.
    m_titleFont = m_labelFont;
    m_titleFont.setBold(true);
    // An axis change may alter its labels' widths or its range, so the area and the mapping are
    // laid out again.
    for (ValueAxis* axis : {&m_axisX, &m_axisY}) connect(axis, &ValueAxis::changed, this, &PlotFrame::layOut);
}

void PlotFrame::setSize(const QSizeF& size) {
    if (size == m_size) return;
    prepareGeometryChange();
    m_size = size;
    layOut();
}

void PlotFrame::setMargins(const QMarginsF& margins) {
    if (margins == m_margins) return;
    m_margins = margins;
    layOut();
}

void PlotFrame::setBackground(const QBrush& brush) {
    m_background = brush;
    update();
}

QColor PlotFrame::labelColour() const { return kLabelColour; }

void PlotFrame::setFixedPlotArea(std::optional<QRectF> area) {
    m_fixedArea = area;
    // The layout still runs in full; while set, the fixed area replaces the computed one in the
    // mapping.
    layOut();
}

void PlotFrame::layOut() {
    const QFontMetricsF labels(m_labelFont);
    const QFontMetricsF titles(m_titleFont);
    // Half a label above the plot and beside its right edge, so the outermost labels, centred
    // on their ticks, are never cut.
    double left = m_margins.left() + widestLabel(m_axisY, labels) + kTickLength + kLabelGap;
    const double top = m_margins.top() + std::round(labels.height() / 2) + 1;
    const double right = m_margins.right() + widestLabel(m_axisX, labels) / 2 + 1;
    double bottom = m_margins.bottom() + kTickLength + std::ceil(labels.height()) + 2;
    if (!m_axisY.title().isEmpty()) left += titles.height() + kTitleGap;
    if (!m_axisX.title().isEmpty()) bottom += titles.height() + kTitleGap;
    // Clamped so a frame smaller than its reserved room gets an empty area, never a negative one.
    // A 400 by 300 frame with no margins, labels 14 high, value labels 30 wide and sample labels
    // 24 wide gives left 38, top 8, right 13 and bottom 21, so an area from (38, 8) to (387, 279).
    const QRectF area(QPointF(left, top),
                      QPointF(std::max(left, m_size.width() - right), std::max(top, m_size.height() - bottom)));
    const PlotMapping mapping{m_fixedArea.value_or(area), m_axisX.min(), m_axisX.max(), m_axisY.min(), m_axisY.max()};
    // plotAreaChanged goes out only when the area moved, mappingChanged when the area or any range
    // did; the repaint happens either way.
    const bool areaChanged = mapping.area != m_mapping.area;
    const bool changed = !(mapping == m_mapping);
    m_mapping = mapping;
    update();
    if (areaChanged) emit plotAreaChanged(m_mapping.area);
    if (changed) emit mappingChanged();
}

QRectF PlotFrame::boundingRect() const { return QRectF(QPointF(0, 0), m_size); }

void PlotFrame::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->fillRect(boundingRect(), m_background);
    const QRectF& area = m_mapping.area;
    // A collapsed frame shows only its background.
    if (area.isEmpty()) return;
    const std::vector<double> xTicks = m_axisX.ticks();
    const std::vector<double> yTicks = m_axisY.ticks();
    // Grid and axes are drawn whole pixels wide whatever the painter's hints.
    painter->setRenderHint(QPainter::Antialiasing, false);
    // A zero-width pen is cosmetic: one pixel whatever the transform.
    painter->setPen(QPen(kGridColour, 0));
    for (const double x : xTicks) {
        const double px = m_mapping.pixelX(x);
        painter->drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
    }
    for (const double y : yTicks) {
        const double py = m_mapping.pixelY(y);
        painter->drawLine(QPointF(area.left(), py), QPointF(area.right(), py));
    }
    painter->setPen(QPen(kAxisColour, 0));
    painter->drawLine(area.topLeft(), area.bottomLeft());
    painter->drawLine(area.bottomLeft(), area.bottomRight());
    // An aliased line covers both its end pixels: a tick of kTickLength pixels, axis included.
    const double tick = kTickLength - 1;
    for (const double x : xTicks) {
        const double px = m_mapping.pixelX(x);
        painter->drawLine(QPointF(px, area.bottom()), QPointF(px, area.bottom() + tick));
    }
    for (const double y : yTicks) {
        const double py = m_mapping.pixelY(y);
        painter->drawLine(QPointF(area.left() - tick, py), QPointF(area.left(), py));
    }

    const QFontMetricsF labels(m_labelFont);
    painter->setFont(m_labelFont);
    painter->setPen(kLabelColour);
    // Sample-axis labels can be switched off; value-axis labels are always drawn, right-aligned
    // against the tick end and centred on their tick.
    if (m_axisX.labelsVisible()) {
        for (const double x : xTicks) {
            const QString text = m_axisX.label(x);
            const double width = labels.horizontalAdvance(text);
            painter->drawText(QPointF(m_mapping.pixelX(x) - width / 2, area.bottom() + kTickLength + labels.ascent()),
                              text);
        }
    }
    for (const double y : yTicks) {
        const QString text = m_axisY.label(y);
        const double width = labels.horizontalAdvance(text);
        painter->drawText(
            QPointF(area.left() - kTickLength - width, m_mapping.pixelY(y) - labels.height() / 2 + labels.ascent()),
            text);
    }

    const QFontMetricsF titles(m_titleFont);
    painter->setFont(m_titleFont);
    if (!m_axisX.title().isEmpty()) {
        const double width = titles.horizontalAdvance(m_axisX.title());
        // Mirrors the room layOut() reserves below the plot; if one changes without the other, the
        // title overlaps the labels or leaves a gap.
        const double top = area.bottom() + kTickLength + std::ceil(labels.height()) + 2 + kTitleGap;
        painter->drawText(QPointF(area.center().x() - width / 2, top + titles.ascent()), m_axisX.title());
    }
    if (!m_axisY.title().isEmpty()) {
        // Read from the bottom up, along the axis.
        const double width = titles.horizontalAdvance(m_axisY.title());
        painter->save();
        // The origin is one ascent in from the left margin and half the title's width below the
        // plot's middle, so after a quarter turn left the text is centred along the axis.
        painter->translate(m_margins.left() + titles.ascent(), area.center().y() + width / 2);
        painter->rotate(-90);
        painter->drawText(QPointF(0, 0), m_axisY.title());
        painter->restore();
    }
}

}  // namespace darvelon::ui
