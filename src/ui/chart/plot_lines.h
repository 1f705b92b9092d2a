#pragma once
// Draws the chart's four lines from the points the decimation hands over: raw points mapped to
// pixels and drawn as one polyline, an envelope as one filled pixel column per column, in the
// colour of its series. A general-purpose series lays out every point several times before one
// pixel is drawn, and the sharp turns of a min/max envelope are its most expensive case. The
// chart owns this item through its graphics parent.
#include <QColor>
#include <QGraphicsItem>
#include <QPolygonF>
#include <array>
#include <vector>

#include "decoder/plot_target.h"
#include "plot/frame_decimate.h"
#include "ui/chart/plot_mapping.h"

namespace darvelon::ui {

class PlotLines : public QGraphicsItem {
public:
    struct Line {
        QColor colour;
        bool shown = true;
        std::vector<plot::PlotPoint> points;  // in data coordinates
        plot::Decimation shape = plot::Decimation::Raw;
    };

    explicit PlotLines(QGraphicsItem* parent);

    // The caller refills the lines, then calls setView().
    Line& line(int index) { return m_lines[std::size_t(index)]; }
    const Line& line(int index) const { return m_lines[std::size_t(index)]; }

    // For lines decimated to fewer columns than the plot has pixels: each column's envelope is
    // drawn up to the next one's.
    void setWideColumns(bool wide) { m_wideColumns = wide; }

    // The caller refills the lines, then maps them anew.
    void setMapping(const PlotMapping& mapping);
    const PlotMapping& mapping() const { return m_map; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void mapToPixels(const std::vector<plot::PlotPoint>& points);
    void drawEnvelope(QPainter* painter, const QColor& colour);

    std::array<Line, decoder::kSeriesCount> m_lines;
    PlotMapping m_map;
    bool m_wideColumns = false;
    // Reused between paints.
    QPolygonF m_pixels;
    std::vector<QRect> m_rects;
};

}  // namespace darvelon::ui
