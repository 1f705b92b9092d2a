/*
 * Holds the chart's frames as a sequence of parts, each a frame index over its own byte source,
 * and answers every query on either axis by walking the parts in order. On the sample axis a
 * part's frames sit at consecutive x from its first sample. On the seconds axis each part's times
 * are offset by the ticks of the parts before it (ticksBefore), so the parts read as one timeline.
 * New frames and decoded bytes go to the last part under the exclusive lock. Reads that find their
 * log changed return false; noted() turns that into the m_changed flag, which only clear() resets.
 */
#include "plot/chart_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "decoder/corrected_angle.h"
#include "decoder/frame_format.h"

namespace darvelon::plot {

namespace {

class OneFrame final : public decoder::FrameSink {
public:
    // Keeps the last frame handed over; its callers ask for a single frame, so that is the one
    // wanted.
    void frame(const decoder::Frame& f) override { found = f; }
    std::optional<decoder::Frame> found;
};

// Each part drew its own neighbours beyond the view; of all of them the line needs only the
// nearest on each side.
void keepNearestBeyond(std::vector<PlotPoint>& points, double x0, double x1) {
    // Points are in x order: everything before the last point left of x0 goes, that one stays. For
    // example xs 1, 2, 3, 5 with x0 = 4 leave 3, 5.
    const auto inside = std::find_if(points.begin(), points.end(), [x0](const PlotPoint& p) { return p.x >= x0; });
    if (inside - points.begin() > 1) points.erase(points.begin(), inside - 1);
    const auto beyond = std::find_if(points.begin(), points.end(), [x1](const PlotPoint& p) { return p.x > x1; });
    // Likewise only the first point past x1 stays.
    if (points.end() - beyond > 1) points.erase(beyond + 1, points.end());
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> ChartModel::Part::indicesIn(double first, double last) const {
    const std::size_t n = index.frames();
    // The negated comparison also rejects NaN bounds.
    if (n == 0 || !(last >= first)) return std::nullopt;
    // Sample x is index x - firstX, rounded inward to whole samples: first sample 100 and range
    // [102.5, 104.2] give indices 3 to 4.
    const double a = std::max(0.0, std::ceil(first - firstX()));
    const double b = std::min(double(n - 1), std::floor(last - firstX()));
    // a > b when the range falls between two samples or wholly outside the part.
    if (a > b) return std::nullopt;
    return std::pair{std::size_t(a), std::size_t(b)};
}

void ChartModel::startFrames(const decoder::TFrameDecoder& decoder, bool toggle, std::unique_ptr<ByteSource> bytes) {
    clear();
    continueFrames(decoder, toggle, std::move(bytes));
}

void ChartModel::continueFrames(const decoder::TFrameDecoder& decoder, bool toggle, std::unique_ptr<ByteSource> bytes) {
    // A trailing part that never got a frame is replaced, so no empty part is left before the new
    // one.
    if (!m_parts.empty() && m_parts.back().index.frames() == 0) m_parts.pop_back();
    Part& part = m_parts.emplace_back();
    // With a byte source, stretches can decode again from the log; without one the index must keep
    // every frame.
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
    // A frame arriving before any start gets a part of its own rather than being dropped.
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
    // The flag goes with the data it referred to; the new generation tells readers that take
    // frames a few at a time that their position is stale.
    m_changed = false;
    ++m_generation;
}

bool ChartModel::noted(bool intact) const {
    // Only ever sets the flag, and passes intact through so a caller can test and record in one
    // expression.
    if (!intact) m_changed = true;
    return intact;
}

std::size_t ChartModel::frames() const {
    std::size_t n = 0;
    for (const Part& p : m_parts) n += p.index.frames();
    return n;
}

std::pair<const ChartModel::Part*, const ChartModel::Part*> ChartModel::outerParts() const {
    const Part* first = nullptr;
    const Part* last = nullptr;
    for (const Part& p : m_parts) {
        // Empty parts are skipped so the ranges end at real frames.
        if (p.index.frames() == 0) continue;
        if (!first) first = &p;
        last = &p;
    }
    return {first, last};
}

std::pair<double, double> ChartModel::sampleRange() const {
    const auto [first, last] = outerParts();
    if (!first) return {0, 0};
    return {first->firstX(), last->lastX()};
}

std::pair<double, double> ChartModel::dataXRange() const {
    if (!inTime()) return sampleRange();
    const auto [first, last] = outerParts();
    if (!first) return {0, 0};
    // In time the first frame is at 0 and the range ends after the last part's total ticks.
    return {secondsOf(*first, 0), secondsOf(*last, last->index.ticks())};
}

std::uint64_t ChartModel::ticksBefore(const Part& p) const {
    std::uint64_t ticks = 0;
    for (const Part& q : m_parts) {
        // The first part's first frame is time zero; each later part adds its first frame's ticks,
        // the gap from the frame before it. Parts of 1000 and 500 ticks with the second's
        // firstTicks 20 put the second at 1000 + 20 = 1020.
        const std::uint64_t own = &q == &m_parts.front() ? 0 : q.index.firstTicks();
        if (&q == &p) return ticks + own;
        ticks += own + q.index.ticks();
    }
    // A part not in m_parts falls through with the total of all.
    return ticks;
}

double ChartModel::secondsOf(const Part& p, std::uint64_t ticks) const {
    return double(ticksBefore(p) + ticks) / decoder::kTicksPerSecond;
}

std::optional<std::pair<std::size_t, std::size_t>> ChartModel::indicesInX(const Part& p, double x0, double x1) const {
    if (!inTime()) return p.indicesIn(x0, x1);
    if (p.index.frames() == 0 || !(x1 >= x0)) return std::nullopt;
    const std::uint64_t before = ticksBefore(p);
    bool intact = true;
    // framesBefore counts the frames before a time, so frames a to end - 1 lie in [x0, x1]. Either
    // lookup may decode from the log and clear intact.
    const std::size_t a = p.index.framesBefore(ticksFrom(x0, before, false), p.bytes.get(), intact);
    const std::size_t end = p.index.framesBefore(ticksFrom(x1, before, true), p.bytes.get(), intact);
    noted(intact);
    // a >= end: no frame's time falls in the range.
    if (a >= end) return std::nullopt;
    return std::pair{a, end - 1};
}

std::optional<double> ChartModel::xOfSample(std::int64_t sample) const {
    return inTime() ? secondsAt(sample) : std::optional(double(sample));
}

std::optional<double> ChartModel::sampleAtX(double x) const {
    if (!inTime()) return x;
    const auto [first, last] = dataXRange();
    // Takes the last frame at or before x by a search from the data's start, then interpolates to
    // the next frame. Frame 40 at 2.0 s and 41 at 2.5 s give x = 2.1 as 40 + 0.1 / 0.5 = 40.2.
    const auto upTo = x >= first && x <= last ? samplesIn(first, x) : std::nullopt;
    const auto at = upTo ? xOfSample(upTo->second) : std::nullopt;
    if (!at) return std::nullopt;
    if (*at == x) return double(upTo->second);
    const auto next = xOfSample(upTo->second + 1);
    // The next frame must lie strictly later, or there is no gap to divide by.
    if (!next || !(*next > *at)) return std::nullopt;
    return double(upTo->second) + (x - *at) / (*next - *at);
}

std::optional<double> ChartModel::xAtSample(double sample) const {
    if (!inTime()) return sample;
    // The inverse of sampleAtX: with the same frames, sample 40.2 gives 2.0 + 0.2 × 0.5 = 2.1 s.
    const double whole = std::floor(sample);
    const auto at = xOfSample(std::int64_t(whole));
    if (!at || whole == sample) return at;
    const auto next = xOfSample(std::int64_t(whole) + 1);
    // A fractional sample after the last frame has no upper neighbour and gives nothing.
    if (!next) return std::nullopt;
    return *at + (sample - whole) * (*next - *at);
}

std::optional<std::pair<std::int64_t, std::int64_t>> ChartModel::samplesIn(double x0, double x1) const {
    std::optional<std::pair<std::int64_t, std::int64_t>> samples;
    for (const Part& p : m_parts) {
        const auto range = indicesInX(p, x0, x1);
        if (!range) continue;
        const std::int64_t first = p.index.firstSample() + std::int64_t(range->first);
        const std::int64_t last = p.index.firstSample() + std::int64_t(range->second);
        // Parts come in sample order, so the first match fixes the first sample and each later
        // match moves the last.
        samples = samples ? std::pair{samples->first, last} : std::pair{first, last};
    }
    return samples;
}

double ChartModel::maxY() const {
    double maxY = 0;
    // Starting at 0 makes an empty chart report 0.
    for (const Part& p : m_parts) maxY = std::max(maxY, p.index.maxY());
    return maxY;
}

ViewLines ChartModel::lines(double x0, double x1, int columns, SeriesPoints& out) const {
    // The usual single log draws straight into `out`, as on every redraw.
    const auto draw = [&](const Part& p, SeriesPoints& points) {
        return inTime() ? decimateFramesInTime(p.index, p.bytes.get(), ticksBefore(p), x0, x1, columns, points)
                        : decimateFrames(p.index, p.bytes.get(), x0, x1, columns, points);
    };
    // A lone part keeps its decimator's points as they are, neighbours beyond the view included.
    if (m_parts.size() == 1) {
        const ViewLines view = draw(m_parts.front(), out);
        noted(view.intact);
        return view;
    }
    ViewLines view;
    // With several parts each draws into the scratch `part` and its points are appended in order.
    // One part drawn as an envelope makes the merged series an envelope, and the fitted extremes
    // combine.
    for (auto& points : out) points.clear();
    SeriesPoints part;
    for (const Part& p : m_parts) {
        if (p.index.frames() == 0) continue;
        const ViewLines drawn = draw(p, part);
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
        // Distance is zero within half a frame of the part's samples. For part 100 to 199, x =
        // 99.6 gives 0, x = 99.4 gives 0.6 and x = 199.5 gives 0.5.
        const double distance = x < p.firstX() - 0.5 ? p.firstX() - x : x >= p.lastX() + 0.5 ? x - p.lastX() : 0;
        // The later part on a tie, as between frames.
        if (!best || distance <= bestDistance) {
            best = &p;
            bestDistance = distance;
        }
        // Parts are in sample order, so a part holding x ends the search.
        if (distance == 0) break;
    }
    return best;
}

std::optional<decoder::Frame> ChartModel::frameNearest(double x, bool* changed) const {
    if (changed) *changed = false;
    if (std::isnan(x)) return std::nullopt;
    bool intact = true;
    std::optional<decoder::Frame> found;
    if (inTime()) {
        // Of each part the two frames around the time, the nearest of all (the later on a tie).
        struct Nearest final : FrameIndex::TimedSink {
            double x;
            double best = std::numeric_limits<double>::infinity();
            const ChartModel* model;
            const Part* part;
            std::optional<decoder::Frame>* found;
            void frame(const decoder::Frame& f, std::uint64_t ticks) override {
                const double distance = std::abs(model->secondsOf(*part, ticks) - x);
                // A greater distance is skipped and an equal one replaces, so ties go to the frame
                // read later.
                if (distance > best) return;
                best = distance;
                *found = f;
            }
        } nearest;
        nearest.x = x;
        nearest.model = this;
        nearest.found = &found;
        for (const Part& p : m_parts) {
            const std::size_t n = p.index.frames();
            if (n == 0) continue;
            nearest.part = &p;
            // x in this part's own ticks; frame i, the first not counted before that time, and
            // frame i - 1 bracket x.
            const double ticks = x * decoder::kTicksPerSecond - double(ticksBefore(p));
            // Clamped to the last frame when x lies beyond the part.
            const std::size_t i = std::min(p.index.framesBefore(ticks, p.bytes.get(), intact), n - 1);
            intact &= p.index.readTimed(i == 0 ? 0 : i - 1, i, p.bytes.get(), nearest);
        }
    } else if (const Part* p = partNear(x)) {
        const std::size_t n = p->index.frames();
        // Rounds x to the nearest sample inside the part: x = 150.5 with first sample 100 reads
        // index 51.
        const double i = std::clamp(std::floor(x - p->firstX() + 0.5), 0.0, double(n - 1));
        OneFrame one;
        intact = p->index.read(std::size_t(i), std::size_t(i), p->bytes.get(), one);
        found = one.found;
    }
    // A frame read from a changed stretch is withheld even though one was found.
    if (!noted(intact)) {
        if (changed) *changed = true;
        return std::nullopt;
    }
    return found;
}

std::optional<decoder::Frame> ChartModel::frameAt(std::int64_t sample) const {
    OneFrame one;
    // A one-sample range reads at most one frame, from the part holding it.
    if (!forEachFrame(double(sample), double(sample), one)) return std::nullopt;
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
    struct Doubtful final : FrameIndex::TimedSink {
        std::vector<double>* marks;
        const ChartModel* model;
        const Part* part;
        void frame(const decoder::Frame& f, std::uint64_t ticks) override {
            if (f.resynced || decoder::angleWrapped(f))
                marks->push_back(model->inTime() ? model->secondsOf(*part, ticks) : f.sample);
        }
    };
    std::vector<double> marks;
    // The frame count of the finest blocks; level-0 block k holds indices k × fine to (k + 1) ×
    // fine - 1.
    const auto fine = std::size_t(FrameIndex::blockFrames(0));
    for (const Part& p : m_parts) {
        const auto range = indicesInX(p, x0, x1);
        if (!range) continue;
        const auto [lo, hi] = *range;
        // Few frames per column: each is read and marked where it lies. 800 columns allow up to
        // 3200 frames.
        if (double(hi - lo) <= 4.0 * columns) {
            Doubtful sink;
            sink.marks = &marks;
            sink.model = this;
            sink.part = &p;
            noted(p.index.readTimed(lo, hi, p.bytes.get(), sink));
            continue;
        }
        const auto middle = [&](std::size_t k) {
            // On the sample axis a block's middle is its first sample plus half a block; in time,
            // halfway between its edge ticks.
            if (!inTime()) return p.firstX() + double(k * fine + fine / 2);
            return secondsOf(p, (p.index.ticksBeforeBlock(k) + p.index.ticksBeforeBlock(k + 1)) / 2);
        };
        // Blocks without any are passed over a coarse block at a time.
        const auto& level0 = p.index.blocks(0);
        const auto& level1 = p.index.blocks(1);
        const auto& level2 = p.index.blocks(2);
        for (std::size_t k = lo / fine; k <= hi / fine && k < level0.size();) {
            // Level 2 is indexed by k / 64 and level 1 by k / 8, so a coarse entry can only be
            // skipped from a k aligned to it. From k = 64 with a clean level-2 entry the loop goes
            // on at 128.
            if (k % 64 == 0 && k / 64 < level2.size() && level2[k / 64].doubtful == 0) {
                k += 64;
            } else if (k % 8 == 0 && k / 8 < level1.size() && level1[k / 8].doubtful == 0) {
                k += 8;
            } else {
                if (level0[k].doubtful > 0) marks.push_back(middle(k));
                ++k;
            }
        }
    }
    return marks;
}

std::optional<double> ChartModel::secondsAt(std::int64_t sample) const {
    for (const Part& p : m_parts) {
        const std::int64_t i = sample - p.index.firstSample();
        // Only the part whose frames include the sample answers.
        if (i < 0 || std::uint64_t(i) >= p.index.frames()) continue;
        const auto ticks = p.index.ticksThrough(std::size_t(i), p.bytes.get());
        // ticksThrough may decode from the log; an empty result records the change and gives
        // nothing.
        if (!noted(ticks.has_value())) return std::nullopt;
        return secondsOf(p, *ticks);
    }
    return std::nullopt;
}

std::size_t ChartModel::memoryBytes() const {
    std::size_t bytes = 0;
    for (const Part& p : m_parts) bytes += p.index.memoryBytes();
    return bytes;
}

}  // namespace darvelon::plot
