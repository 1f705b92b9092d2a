#pragma once
// The curve window's frames as one light image: the picture's counts per cell drawn over the
// plot, cells that more frames fall in darker, so any number of frames costs one small image.
// The chart owns this item through its graphics parent.
#include <QGraphicsItem>
#include <QImage>

#include "analysis/curve_picture.h"

namespace darvelon::ui {

class CurveDensity : public QGraphicsItem {
public:
    explicit CurveDensity(QGraphicsItem* parent);

    // The counts as an image of the raster's size, on any thread: cells that more frames fall in
    // are darker; transparent where none fell.
    static QImage render(const analysis::CurveRaster& raster);
    // The counts to draw, rendered already (or not); an empty raster draws nothing.
    void setRaster(const analysis::CurveRaster& raster, QImage rendered = {});
    // The plot area in the parent's coordinates and the data ranges it spans.
    void setView(const QRectF& area, double x0, double x1, double y0, double y1);
    void setArea(const QRectF& area);
    const QRectF& area() const { return m_area; }
    // One pixel per cell of the raster; transparent where no frame fell.
    const QImage& image() const { return m_image; }
    // Where the image lands in the parent's coordinates.
    QRectF target() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QImage m_image;
    analysis::CurveRanges m_ranges;
    QRectF m_area;
    double m_x0 = 0;
    double m_x1 = 1;
    double m_y0 = 0;
    double m_y1 = 1;
};

}  // namespace darvelon::ui
