#pragma once
// Marks along the top of the plot where frames to take with doubt lie: after bytes the decoder
// skipped, or with an angle corrected for the counter's wrap. The chart owns this item through
// its graphics parent; the chart's tools fill it.
#include <QGraphicsItem>
#include <vector>

namespace darvelon::ui {

class DoubtfulMarks : public QGraphicsItem {
public:
    explicit DoubtfulMarks(QGraphicsItem* parent);

    // Samples of the marks, the plot area in the parent's coordinates and the x range it spans.
    void setMarks(std::vector<double> samples, const QRectF& area, double x0, double x1);
    std::size_t count() const { return m_samples.size(); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    std::vector<double> m_samples;
    QRectF m_area;
    double m_x0 = 0;
    double m_x1 = 1;
};

}  // namespace darvelon::ui
