#pragma once
// The curve window's lines: per speed bin the mean angle as a line with a dot on every bin, and
// the lowest to highest angle as a pale band, with their legend above the plot. The frame owns
// this item through its graphics parent.
#include <QFont>
#include <QGraphicsItem>
#include <QList>
#include <QPointF>

#include "ui/chart/plot_mapping.h"

namespace darvelon::ui {

class CurveLines : public QGraphicsItem {
public:
    // Room the legend takes above the plot, for the frame's top margin.
    static double legendHeight(const QFont& font);

    CurveLines(const QFont& font, QGraphicsItem* parent);

    // One point per bin, in data coordinates, by rising speed.
    void setLines(QList<QPointF> mean, QList<QPointF> lower, QList<QPointF> upper);
    const QList<QPointF>& mean() const { return m_mean; }
    const QList<QPointF>& lower() const { return m_lower; }
    const QList<QPointF>& upper() const { return m_upper; }
    // Another run's mean, drawn dashed under this one's; empty without a comparison.
    void setReferenceMean(QList<QPointF> mean);
    const QList<QPointF>& referenceMean() const { return m_referenceMean; }
    void setMapping(const PlotMapping& mapping);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPolygonF toPixels(const QList<QPointF>& points) const;
    void paintLegend(QPainter* painter) const;

    QFont m_font;
    QList<QPointF> m_mean;
    QList<QPointF> m_lower;
    QList<QPointF> m_upper;
    QList<QPointF> m_referenceMean;
    PlotMapping m_map;
};

}  // namespace darvelon::ui
