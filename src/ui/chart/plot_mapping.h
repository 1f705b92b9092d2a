#pragma once
// Where a value lands in the plot and back: the plot area in the items' coordinates and the data
// ranges it spans. The frame, the lines and every item drawn over the plot map through this one
// type, so they cannot drift apart by a pixel.
#include <QRectF>
#include <algorithm>

namespace darvelon::ui {

struct PlotMapping {
    QRectF area;
    double x0 = 0;
    double x1 = 1;
    double y0 = 0;
    double y1 = 1;

    bool valid() const { return !area.isEmpty() && x1 > x0; }
    // Pixels per unit; a range of no width maps everything to its left or bottom edge.
    double scaleX() const { return x1 > x0 ? area.width() / (x1 - x0) : 0; }
    double scaleY() const { return y1 > y0 ? area.height() / (y1 - y0) : 0; }
    double pixelX(double x) const { return area.left() + (x - x0) * scaleX(); }
    double pixelY(double y) const { return area.bottom() - (y - y0) * scaleY(); }
    QPointF pixel(double x, double y) const { return {pixelX(x), pixelY(y)}; }
    // A plot narrower than a pixel counts as one, so a collapsed window maps no value to infinity.
    double valueX(double px) const { return x0 + (px - area.left()) / std::max(1.0, area.width()) * (x1 - x0); }
    double valueY(double py) const { return y0 + (area.bottom() - py) / std::max(1.0, area.height()) * (y1 - y0); }

    bool operator==(const PlotMapping&) const = default;
};

}  // namespace darvelon::ui
