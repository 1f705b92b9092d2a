#pragma once
// Seconds under the bottom axis instead of frame numbers. The ticks stay where the axis puts
// them, at round frame numbers; each is labelled with the time of the frame nearest to it
// (ChartModel::secondsAt). Time is not proportional to the frame number when the speed changes,
// so the labels are honest but not evenly spaced; ticks at round seconds would need every
// frame's time on screen, while this costs one time lookup per tick. The axis keeps its own
// labels, hidden, so the plot keeps its size when this is switched on or off.
#include <QGraphicsItem>
#include <vector>

#include "plot/chart_model.h"

namespace darvelon::ui {

class PlotFrame;

class TimeAxisLabels : public QGraphicsItem {
public:
    struct Label {
        double x;  // frame number at the tick
        QString text;
    };

    // The frame owns the item; the model must outlive it.
    TimeAxisLabels(const plot::ChartModel& model, PlotFrame& frame);

    void setShown(bool shown);
    bool shown() const { return m_shown; }
    // The labels of the ticks as they stand now.
    std::vector<Label> labels() const;
    // The axis moved, or the data under it changed.
    void viewChanged();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    const plot::ChartModel& m_model;
    PlotFrame& m_frame;
    bool m_shown = false;
};

}  // namespace darvelon::ui
