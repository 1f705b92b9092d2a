#pragma once
// A chart's frame, drawn by hand: the background, the grid, both axes with their ticks, labels
// and titles, and the plot area they leave. It lays the plot area out whenever its size, its
// margins or the labels' widths change; the items drawn over the plot (lines, cursors, panels)
// are its children and map through mapping(). The scene owns it.
#include <QBrush>
#include <QFont>
#include <QGraphicsObject>
#include <QMarginsF>
#include <optional>

#include "ui/chart/plot_mapping.h"
#include "ui/chart/value_axis.h"

namespace darvelon::ui {

class PlotFrame : public QGraphicsObject {
    Q_OBJECT
public:
    // Ticks stick out of the axes this far, in pixels.
    static constexpr double kTickLength = 5;

    explicit PlotFrame(QGraphicsItem* parent = nullptr);

    ValueAxis& axisX() { return m_axisX; }
    ValueAxis& axisY() { return m_axisY; }
    const ValueAxis& axisX() const { return m_axisX; }
    const ValueAxis& axisY() const { return m_axisY; }

    void setSize(const QSizeF& size);
    QSizeF size() const { return m_size; }
    // Room left free around the axes and their labels.
    void setMargins(const QMarginsF& margins);
    void setBackground(const QBrush& brush);
    const QFont& labelFont() const { return m_labelFont; }
    QColor labelColour() const;

    QRectF plotArea() const { return m_mapping.area; }
    // A plot area set from outside instead of laid out around the labels: pictures of a chosen
    // geometry, such as another platform's, whose fonts differ. Empty: laid out again.
    void setFixedPlotArea(std::optional<QRectF> area);
    // The plot area and the axes' ranges as they stand.
    const PlotMapping& mapping() const { return m_mapping; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void plotAreaChanged(const QRectF& area);
    // The plot area or either axis's range moved: whatever maps through mapping() follows.
    void mappingChanged();

private:
    void layOut();

    ValueAxis m_axisX;
    ValueAxis m_axisY;
    QSizeF m_size;
    QMarginsF m_margins;
    QBrush m_background;
    QFont m_labelFont;
    QFont m_titleFont;
    std::optional<QRectF> m_fixedArea;
    PlotMapping m_mapping;
};

}  // namespace darvelon::ui
