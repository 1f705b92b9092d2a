#include "ui/chart/time_axis_labels.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/chart/plot_frame.h"

namespace darvelon::ui {

TimeAxisLabels::TimeAxisLabels(const plot::ChartModel& model, PlotFrame& frame)
    : QGraphicsItem(&frame), m_model(model), m_frame(frame) {
    setZValue(20);
    hide();
}

void TimeAxisLabels::setShown(bool shown) {
    if (shown == m_shown) return;
    m_shown = shown;
    m_frame.axisX().setLabelsVisible(!shown);
    setVisible(shown);
    viewChanged();
}

std::vector<TimeAxisLabels::Label> TimeAxisLabels::labels() const {
    std::vector<Label> labels;
    std::vector<double> times;
    for (const double x : m_frame.axisX().ticks()) {
        const auto f = m_model.frameNearest(x);
        const auto seconds = f ? m_model.secondsAt(f->sample) : std::nullopt;
        if (!seconds) continue;
        labels.push_back({x, {}});
        times.push_back(*seconds);
    }
    // One decimal more than tells the closest two labels apart, so uneven steps read as uneven;
    // never finer than a microsecond, about a tick.
    double closest = 10;
    for (std::size_t i = 1; i < times.size(); ++i)
        if (times[i] > times[i - 1]) closest = std::min(closest, times[i] - times[i - 1]);
    const int decimals = std::clamp(int(std::ceil(-std::log10(closest))) + 1, 0, 6);
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i].text = QStringLiteral("%1 с").arg(times[i], 0, 'f', decimals);
    return labels;
}

void TimeAxisLabels::viewChanged() {
    prepareGeometryChange();
    update();
}

// The whole chart: the band under the plot moves whenever the plot area does.
QRectF TimeAxisLabels::boundingRect() const { return m_frame.boundingRect(); }

void TimeAxisLabels::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (!m_shown) return;
    const PlotMapping& map = m_frame.mapping();
    if (!map.valid()) return;
    const QFontMetricsF metrics(m_frame.labelFont());
    painter->setFont(m_frame.labelFont());
    painter->setPen(m_frame.labelColour());
    // Where the frame sets its own labels.
    const double baseline = map.area.bottom() + PlotFrame::kTickLength + metrics.ascent();
    for (const Label& label : labels()) {
        const double width = metrics.horizontalAdvance(label.text);
        painter->drawText(QPointF(map.pixelX(label.x) - width / 2, baseline), label.text);
    }
}

}  // namespace darvelon::ui
