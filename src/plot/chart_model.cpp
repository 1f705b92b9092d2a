#include "plot/chart_model.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "decoder/corrected_angle.h"
#include "decoder/frame_format.h"

namespace darvelon::plot {

namespace {

class OneFrame final : public decoder::FrameSink {
public:
    void frame(const decoder::Frame& f) override { found = f; }
    std::optional<decoder::Frame> found;
};

// Each part drew its own neighbours beyond the view; of all of them the line needs only the
// nearest on each side.
void keepNearestBeyond(std::vector<PlotPoint>& points, double x0, double x1) {
    const auto inside = std::find_if(points.begin(), points.end(), [x0](const PlotPoint& p) { return p.x >= x0; });
    if (inside - points.begin() > 1) points.erase(points.begin(), inside - 1);
    const auto beyond = std::find_if(points.begin(), points.end(), [x1](const PlotPoint& p) { return p.x > x1; });
    if (points.end() - beyond > 1) points.erase(beyond + 1, points.end());
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> ChartModel::Part::indicesIn(double first, double last) const {
    const std::size_t n = index.frames();
    if (n == 0 || !(last >= first)) return std::nullopt;
    const double a = std::max(0.0, std::ceil(first - firstX()));
    const double b = std::min(double(n - 1), std::floor(last - firstX()));
    if (a > b) return std::nullopt;
    return std::pair{std::size_t(a), std::size_t(b)};
}

void ChartModel::startFrames(const decoder::TFrameDecoder& decoder, bool toggle, std::unique_ptr<ByteSource> bytes) {
    clear();
    continueFrames(decoder, toggle, std::move(bytes));
}

void ChartModel::continueFrames(const decoder::TFrameDecoder& decoder, bool toggle, std::unique_ptr<ByteSource> bytes) {
    if (!m_parts.empty() && m_parts.back().index.frames() == 0) m_parts.pop_back();
    Part& part = m_parts.emplace_back();
    part.index.reset(decoder, toggle, bytes ? FrameIndex::Keep::RecentFrames : FrameIndex::Keep::AllFrames);
    part.bytes = std::move(bytes);
}

void ChartModel::adoptFrames(FrameIndex index, std::unique_ptr<ByteSource> bytes) {
    clear();
    const std::unique_lock lock(m_lock);
    m_parts.push_back({std::move(index), std::move(bytes)});
}

void ChartModel::frame(const decoder::Frame& f) {
    const std::unique_lock lock(m_lock);
    if (m_parts.empty()) m_parts.emplace_back();
    m_parts.back().index.frame(f);
}

void ChartModel::bytesDecoded(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    const std::unique_lock lock(m_lock);
    if (!m_parts.empty()) m_parts.back().index.bytesDecoded(bytes, at);
}

void ChartModel::clear() {
    const std::unique_lock lock(m_lock);
    m_parts.clear();
    m_changed = false;
    ++m_generation;
}

bool ChartModel::noted(bool intact) const {
    if (!intact) m_changed = true;
    return intact;
}

std::size_t ChartModel::frames() const {
    std::size_t n = 0;
    for (const Part& p : m_parts) n += p.index.frames();
    return n;
}

std::pair<double, double> ChartModel::dataXRange() const {
    const Part* first = nullptr;
    const Part* last = nullptr;
    for (const Part& p : m_parts) {
        if (p.index.frames() == 0) continue;
        if (!first) first = &p;
        last = &p;
    }
    if (!first) return {0, 0};
    return {first->firstX(), last->lastX()};
}

double ChartModel::maxY() const {
    double maxY = 0;
    for (const Part& p : m_parts) maxY = std::max(maxY, p.index.maxY());
    return maxY;
}

ViewLines ChartModel::lines(double x0, double x1, int columns, SeriesPoints& out) const {
    // The usual single log draws straight into `out`, as on every redraw.
    if (m_parts.size() == 1) {
        const Part& p = m_parts.front();
        const ViewLines view = decimateFrames(p.index, p.bytes.get(), x0, x1, columns, out);
        noted(view.intact);
        return view;
    }
    ViewLines view;
    for (auto& points : out) points.clear();
    SeriesPoints part;
    for (const Part& p : m_parts) {
        if (p.index.frames() == 0) continue;
        const ViewLines drawn = decimateFrames(p.index, p.bytes.get(), x0, x1, columns, part);
        view.intact &= drawn.intact;
        for (std::size_t s = 0; s < out.size(); ++s) {
            if (drawn.shapes[s] == Decimation::Envelope) view.shapes[s] = Decimation::Envelope;
            view.fit[s].include(drawn.fit[s]);
            out[s].insert(out[s].end(), part[s].begin(), part[s].end());
        }
    }
    for (auto& points : out) keepNearestBeyond(points, x0, x1);
    noted(view.intact);
    return view;
}

const ChartModel::Part* ChartModel::partNear(double x) const {
    const Part* best = nullptr;
    double bestDistance = 0;
    for (const Part& p : m_parts) {
        if (p.index.frames() == 0) continue;
        const double distance = x < p.firstX() - 0.5 ? p.firstX() - x : x >= p.lastX() + 0.5 ? x - p.lastX() : 0;
        // The later part on a tie, as between frames.
        if (!best || distance <= bestDistance) {
            best = &p;
            bestDistance = distance;
        }
        if (distance == 0) break;
    }
    return best;
}

std::optional<decoder::Frame> ChartModel::frameNearest(double x, bool* changed) const {
    if (changed) *changed = false;
    const Part* p = std::isnan(x) ? nullptr : partNear(x);
    if (!p) return std::nullopt;
    const std::size_t n = p->index.frames();
    const double i = std::clamp(std::floor(x - p->firstX() + 0.5), 0.0, double(n - 1));
    OneFrame one;
    if (!noted(p->index.read(std::size_t(i), std::size_t(i), p->bytes.get(), one)) && changed) *changed = true;
    return one.found;
}

bool ChartModel::forEachFrame(double first, double last, decoder::FrameSink& sink) const {
    bool intact = true;
    for (const Part& p : m_parts)
        if (const auto range = p.indicesIn(first, last))
            intact &= p.index.read(range->first, range->second, p.bytes.get(), sink);
    return noted(intact);
}

std::vector<double> ChartModel::doubtfulIn(double x0, double x1, int columns) const {
    struct Doubtful final : decoder::FrameSink {
        std::vector<double>* marks;
        void frame(const decoder::Frame& f) override {
            if (f.resynced || decoder::angleWrapped(f)) marks->push_back(f.sample);
        }
    };
    std::vector<double> marks;
    const auto fine = std::size_t(FrameIndex::blockFrames(0));
    for (const Part& p : m_parts) {
        const auto range = p.indicesIn(x0, x1);
        if (!range) continue;
        const auto [lo, hi] = *range;
        if (double(hi - lo) <= 4.0 * columns) {
            Doubtful sink;
            sink.marks = &marks;
            noted(p.index.read(lo, hi, p.bytes.get(), sink));
            continue;
        }
        // Blocks without any are passed over a coarse block at a time.
        const auto& level0 = p.index.blocks(0);
        const auto& level1 = p.index.blocks(1);
        const auto& level2 = p.index.blocks(2);
        for (std::size_t k = lo / fine; k <= hi / fine && k < level0.size();) {
            if (k % 64 == 0 && k / 64 < level2.size() && level2[k / 64].doubtful == 0) {
                k += 64;
            } else if (k % 8 == 0 && k / 8 < level1.size() && level1[k / 8].doubtful == 0) {
                k += 8;
            } else {
                if (level0[k].doubtful > 0) marks.push_back(p.firstX() + double(k * fine + fine / 2));
                ++k;
            }
        }
    }
    return marks;
}

std::optional<double> ChartModel::secondsAt(std::int64_t sample) const {
    std::uint64_t before = 0;  // ticks of the frames of earlier parts, the first frame of all aside
    for (const Part& p : m_parts) {
        const std::size_t n = p.index.frames();
        if (n == 0) continue;
        const bool first = &p == &m_parts.front();
        const std::int64_t i = sample - p.index.firstSample();
        if (i >= 0 && std::uint64_t(i) < n) {
            const auto ticks = p.index.ticksThrough(std::size_t(i), p.bytes.get());
            if (!noted(ticks.has_value())) return std::nullopt;
            return double(before + (first ? 0 : p.index.firstTicks()) + *ticks) / decoder::kTicksPerSecond;
        }
        before += p.index.ticks() + (first ? 0 : p.index.firstTicks());
    }
    return std::nullopt;
}

std::size_t ChartModel::memoryBytes() const {
    std::size_t bytes = 0;
    for (const Part& p : m_parts) bytes += p.index.memoryBytes();
    return bytes;
}

}  // namespace darvelon::plot
