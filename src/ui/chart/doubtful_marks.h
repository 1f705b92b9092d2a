#pragma once
// Marks along the top of the plot where frames to take with doubt lie: after bytes the decoder
// skipped, or with an angle corrected for the counter's wrap. The chart owns this item through
// its graphics parent; the chart's tools fill it.
#include <QGraphicsItem>
#include <vector>

#include "ui/chart/plot_mapping.h"

namespace darvelon::ui {

class DoubtfulMarks : public QGraphicsItem {
public:
    explicit DoubtfulMarks(QGraphicsItem* parent);

    // Samples of the marks, and where they land.
    void setMarks(std::vector<double> samples, const PlotMapping& mapping);
    std::size_t count() const { return m_samples.size(); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    std::vector<double> m_samples;
    PlotMapping m_map;
};

}  // namespace darvelon::ui
