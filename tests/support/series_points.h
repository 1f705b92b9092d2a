#pragma once
// One series' points as the chart plots them, read back frame by frame from the chart's model:
// for checks, not for drawing.
#include <vector>

#include "plot/chart_model.h"

namespace darvelon::test {

inline std::vector<plot::PlotPoint> seriesPoints(const plot::ChartModel& model, int series) {
    struct Points final : decoder::FrameSink {
        int series = 0;
        std::vector<plot::PlotPoint> out;
        void frame(const decoder::Frame& f) override {
            double y;
            if (plot::seriesY(f, series, y)) out.push_back({double(f.sample), y});
        }
    } points;
    points.series = series;
    const auto [first, last] = model.dataXRange();
    if (model.frames() > 0) model.forEachFrame(first, last, points);
    return points.out;
}

}  // namespace darvelon::test
