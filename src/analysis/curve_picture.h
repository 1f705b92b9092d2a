#pragma once
// The curve window's whole picture from a set of frames, in memory that does not grow with their
// number: the table (every frame counted), the ranges that hold all but the outermost thousandth
// of the frames, and the frames' density as counts over a fixed grid of cells spanning those
// ranges. Built in two passes over the same frames (ranges, then density), or taken up frame by
// frame while a recording goes on. No Qt.
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/curve_table.h"
#include "decoder/frame.h"

namespace darvelon::analysis {

struct CurveRanges {
    double rpmLow = 0;
    double rpmHigh = 0;
    double degLow = 0;
    double degHigh = 0;
    bool contains(const CurveRanges& o) const {
        return o.rpmLow >= rpmLow && o.rpmHigh <= rpmHigh && o.degLow >= degLow && o.degHigh <= degHigh;
    }
};

// Counts of values in fixed cells over [low, high), with what falls either side counted apart.
class Histogram {
public:
    Histogram(double low, double high, std::size_t cells);
    void add(double v);
    std::uint64_t total() const { return m_total; }
    // The value below which a share q of the values lie, to a cell; clamped to the range.
    double quantile(double q) const;

private:
    double m_low;
    double m_cellWidth;
    std::vector<std::uint32_t> m_cells;
    std::uint64_t m_below = 0;
    std::uint64_t m_above = 0;
    std::uint64_t m_total = 0;
};

// Frame counts per cell of a fixed grid over speed (across) and angle (down, highest first).
class CurveRaster {
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;

    CurveRaster() = default;
    explicit CurveRaster(const CurveRanges& ranges);
    bool empty() const { return m_counts.empty(); }
    const CurveRanges& ranges() const { return m_ranges; }
    void add(double rpm, double degrees);
    std::uint32_t count(int x, int y) const { return m_counts[std::size_t(y) * kWidth + std::size_t(x)]; }
    std::uint32_t busiest() const { return m_busiest; }

private:
    CurveRanges m_ranges;
    double m_sx = 0;
    double m_sy = 0;
    std::vector<std::uint32_t> m_counts;
    std::uint32_t m_busiest = 0;
};

// Takes frames up into the table, the histograms behind the ranges and, once it has ranges, the
// raster. The angle is the one corrected for the counter's wrap.
class CurvePicture final : public decoder::FrameSink {
public:
    enum class Pass { Counting, Drawing, Both };
    explicit CurvePicture(double binRpm);

    void setPass(Pass pass) { m_pass = pass; }
    void frame(const decoder::Frame& f) override;

    // All but the outermost thousandth at each end of speed and angle; empty without frames.
    std::optional<CurveRanges> bulk() const;
    // Starts the density over for these ranges.
    void drawOver(const CurveRanges& ranges) { m_raster = CurveRaster(ranges); }

    const CurveTable& table() const { return m_table; }
    const CurveRaster& raster() const { return m_raster; }
    std::size_t memoryBytes() const;

private:
    Pass m_pass = Pass::Both;
    CurveTable m_table;
    Histogram m_rpm;
    Histogram m_degrees;
    CurveRaster m_raster;
};

}  // namespace darvelon::analysis
