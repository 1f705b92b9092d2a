/*
 * Builds a view whose own scene holds one PlotFrame, with scroll bars off and contents pinned to
 * the top left; each resize makes the scene and the frame exactly the viewport's size.
 */
#include "ui/chart/plot_view.h"

#include <QResizeEvent>

namespace darvelon::ui {

PlotView::PlotView(QWidget* parent) : QGraphicsView(parent), m_frame(new PlotFrame) {
    m_scene.addItem(m_frame);
    setScene(&m_scene);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The frame paints every pixel; nothing below it needs drawing first.
    setBackgroundBrush(Qt::NoBrush);
    m_frame->setBackground(palette().window());
}

void PlotView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    const QSizeF size = viewport()->size();
    // Fixed to the viewport, so items reaching past the frame never widen the scene or scroll the
    // view.
    m_scene.setSceneRect(QRectF(QPointF(0, 0), size));
    m_frame->setSize(size);
}

}  // namespace darvelon::ui
