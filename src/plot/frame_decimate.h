#pragma once
// The chart's four lines straight from a frame index, without storing points: while few frames
// are in view every one is drawn, decoded again from the log, so its points are the plain
// replay's to the bit; otherwise per pixel column its lowest and highest point, so no spike
// disappears, read from the index's per-block extremes with only the partial blocks at the
// view's ends decoded.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "decoder/plot_target.h"
#include "plot/frame_index.h"

namespace darvelon::plot {

struct PlotPoint {
    double x;
    double y;  // NaN: the line breaks here (frames the log no longer holds)
    friend bool operator==(const PlotPoint&, const PlotPoint&) = default;
};

struct MinMax {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    void include(double y) {
        min = std::min(min, y);
        max = std::max(max, y);
    }
    void include(const MinMax& o) {
        min = std::min(min, o.min);
        max = std::max(max, o.max);
    }
};

// Fewer points than this per pixel column are drawn raw.
inline constexpr double kRawPointsPerColumn = 2.0;
// From this many blocks of an index level per pixel column on, column edges move to block edges.
inline constexpr double kFrameSnapBlocksPerColumn = 2.0;

enum class Decimation {
    Raw,       // every point, in x order
    Envelope,  // per column one point, or two at the same x: its lowest and highest
};

using SeriesPoints = std::array<std::vector<PlotPoint>, decoder::kSeriesCount>;

struct ViewLines {
    std::array<Decimation, decoder::kSeriesCount> shapes{};
    // Each series' extremes over the frames in view, the angle's without the frames whose stamps
    // straddle the counter's wrap: what an axis fitted to the lines takes.
    std::array<MinMax, decoder::kSeriesCount> fit{};
    bool intact = true;  // false: a stretch in view no longer reads back from the log
};

// The y a frame gives series `s`, if that series has a point for it.
bool seriesY(const decoder::Frame& f, int s, double& y);

// Replaces `out` with each series' points for x in [x0, x1], plus its nearest point beyond each
// end so the line runs on to the edges of the plot.
ViewLines decimateFrames(const FrameIndex& index, ByteSource* bytes, double x0, double x1, int columns,
                         SeriesPoints& out);
// The same against time: x is seconds, frame i at (ticksBefore + its ticks in the index) /
// kTicksPerSecond. Pixel columns are equal stretches of time, so a column holds as many frames as
// the engine ran through then.
ViewLines decimateFramesInTime(const FrameIndex& index, ByteSource* bytes, std::uint64_t ticksBefore, double x0,
                               double x1, int columns, SeriesPoints& out);

}  // namespace darvelon::plot
