#pragma once
// The curve window's frames as one light image: the picture's counts per cell drawn over the
// plot, cells that more frames fall in darker, so any number of frames costs one small image.
// The frame owns this item through its graphics parent.
#include <QGraphicsItem>
#include <QImage>

#include "analysis/curve_picture.h"
#include "ui/chart/plot_mapping.h"

namespace darvelon::ui {

class CurveDensity : public QGraphicsItem {
public:
    explicit CurveDensity(QGraphicsItem* parent);

    // The counts as an image of the raster's size, on any thread: cells that more frames fall in
    // are darker; transparent where none fell.
    static QImage render(const analysis::CurveRaster& raster);
    // The counts to draw, rendered already (or not); an empty raster draws nothing.
    void setRaster(const analysis::CurveRaster& raster, QImage rendered = {});
    void setMapping(const PlotMapping& mapping);
    // One pixel per cell of the raster; transparent where no frame fell.
    const QImage& image() const { return m_image; }
    // Where the image lands in the parent's coordinates.
    QRectF target() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QImage m_image;
    analysis::CurveRanges m_ranges;
    PlotMapping m_map;
};

}  // namespace darvelon::ui
