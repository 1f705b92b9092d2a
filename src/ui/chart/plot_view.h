#pragma once
// A view that shows one PlotFrame filling it, and whatever items are drawn over its plot. The
// view owns the scene, the scene the frame, the frame its items.
#include <QGraphicsScene>
#include <QGraphicsView>

#include "ui/chart/plot_frame.h"

namespace darvelon::ui {

class PlotView : public QGraphicsView {
    Q_OBJECT
public:
    explicit PlotView(QWidget* parent = nullptr);

    PlotFrame* chart() const { return m_frame; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGraphicsScene m_scene;
    PlotFrame* m_frame;  // owned by the scene
};

}  // namespace darvelon::ui
