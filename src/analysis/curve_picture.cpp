#include "analysis/curve_picture.h"

#include <algorithm>
#include <cmath>

#include "decoder/corrected_angle.h"

namespace darvelon::analysis {

namespace {

constexpr double kOutermost = 0.001;
// Whole rpm up to far beyond any engine; angles to a 64th of a degree within four turns either
// way. Whatever lies beyond counts, but only as beyond.
constexpr double kRpmCellsHigh = 65536;
constexpr double kDegreesLimit = 1440;
constexpr std::size_t kDegreeCellsPerDegree = 64;

}  // namespace

Histogram::Histogram(double low, double high, std::size_t cells)
    : m_low(low), m_cellWidth((high - low) / double(cells)), m_cells(cells, 0) {}

void Histogram::add(double v) {
    ++m_total;
    // Compared before the conversion, so a value far outside never becomes an index it cannot be.
    const double at = (v - m_low) / m_cellWidth;
    if (!(at >= 0)) ++m_below;
    else if (at >= double(m_cells.size())) ++m_above;
    else ++m_cells[std::size_t(at)];
}

double Histogram::quantile(double q) const {
    const double high = m_low + m_cellWidth * double(m_cells.size());
    const auto rank = std::uint64_t(q * double(m_total));
    std::uint64_t seen = m_below;
    if (seen > rank) return m_low;
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        seen += m_cells[i];
        if (seen > rank) return m_low + m_cellWidth * double(i);
    }
    return high;
}

CurveRaster::CurveRaster(const CurveRanges& ranges)
    : m_ranges(ranges),
      m_sx(kWidth / std::max(ranges.rpmHigh - ranges.rpmLow, 1e-9)),
      m_sy(kHeight / std::max(ranges.degHigh - ranges.degLow, 1e-9)),
      m_counts(std::size_t(kWidth) * kHeight, 0) {}

void CurveRaster::add(double rpm, double degrees) {
    if (m_counts.empty()) return;
    const double px = (rpm - m_ranges.rpmLow) * m_sx;
    const double py = (m_ranges.degHigh - degrees) * m_sy;
    // A value on the far edge of a range belongs to the last cell.
    if (!(px >= 0 && px <= kWidth && py >= 0 && py <= kHeight)) return;
    const auto x = std::min(std::size_t(px), std::size_t(kWidth - 1));
    const auto y = std::min(std::size_t(py), std::size_t(kHeight - 1));
    m_busiest = std::max(m_busiest, ++m_counts[y * kWidth + x]);
}

CurvePicture::CurvePicture(double binRpm)
    : m_table(binRpm),
      m_rpm(0, kRpmCellsHigh, std::size_t(kRpmCellsHigh)),
      m_degrees(-kDegreesLimit, kDegreesLimit, std::size_t(2 * kDegreesLimit) * kDegreeCellsPerDegree) {}

void CurvePicture::frame(const decoder::Frame& f) {
    const double degrees = decoder::correctedAngleDegrees(f);
    if (m_pass != Pass::Drawing) {
        m_table.frame(f);
        m_rpm.add(f.speedRpm);
        m_degrees.add(degrees);
    }
    if (m_pass != Pass::Counting) m_raster.add(f.speedRpm, degrees);
}

std::optional<CurveRanges> CurvePicture::bulk() const {
    if (m_rpm.total() == 0) return std::nullopt;
    return CurveRanges{m_rpm.quantile(kOutermost), m_rpm.quantile(1 - kOutermost) + 1, m_degrees.quantile(kOutermost),
                       m_degrees.quantile(1 - kOutermost) + 1.0 / kDegreeCellsPerDegree};
}

std::size_t CurvePicture::memoryBytes() const {
    return sizeof(*this) + (std::size_t(65536) + 2 * std::size_t(kDegreesLimit) * kDegreeCellsPerDegree) * 4 +
           (m_raster.empty() ? 0 : std::size_t(CurveRaster::kWidth) * CurveRaster::kHeight * 4);
}

}  // namespace darvelon::analysis
