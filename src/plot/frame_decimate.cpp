#include "plot/frame_decimate.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

#include "decoder/corrected_angle.h"
#include "decoder/extended_math.h"
#include "decoder/frame_format.h"

namespace darvelon::plot {

namespace {

using decoder::kSeriesCount;
constexpr double kBreak = std::numeric_limits<double>::quiet_NaN();
// Frames read beyond each end of the view: a speed series' nearest point is at most two away.
constexpr std::int64_t kBeyond = 3;

struct Column {
    MinMax range;
    std::size_t count = 0;
    double firstX = 0;
    double lastX = 0;
    double firstY = 0;
    void include(double x, double y) {
        if (count++ == 0) {
            firstX = x;
            firstY = y;
        }
        lastX = x;
        range.include(y);
    }
};

class Collect final : public decoder::FrameSink {
public:
    void frame(const decoder::Frame& f) override { frames.push_back(f); }
    std::vector<decoder::Frame> frames;
};

// A frame's share of the fitted extremes.
void includeInFit(const decoder::Frame& f, std::array<MinMax, kSeriesCount>& fit) {
    double y;
    for (int s = 0; s < kSeriesCount; ++s)
        if (seriesY(f, s, y) && !(s == decoder::kAngleSeries && decoder::angleWrapped(f)))
            fit[std::size_t(s)].include(y);
}

// Appends one column as decimate() draws it: a lone point where it is, otherwise the lowest
// and highest at the column's middle.
void emit(const Column& c, double mid, std::vector<PlotPoint>& out) {
    if (c.count == 0) return;
    if (c.count == 1) {
        out.push_back({c.firstX, c.firstY});
        return;
    }
    const double x = std::clamp(mid, c.firstX, c.lastX);
    out.push_back({x, c.range.min});
    if (c.range.min != c.range.max) out.push_back({x, c.range.max});
}

// Per pixel column and series, the frames' extremes, streamed in x order.
class Columns final : public decoder::FrameSink {
public:
    Columns(double x0, double x1, int columns)
        : m_x0(x0), m_width((x1 - x0) / columns), m_columns(columns), m_cells(std::size_t(columns) * kSeriesCount) {}
    void frame(const decoder::Frame& f) override { add(f, f.sample); }
    void add(const decoder::Frame& f, double x) {
        while (m_col + 1 < m_columns && x >= m_x0 + m_width * (m_col + 1)) ++m_col;
        double y;
        for (int s = 0; s < kSeriesCount; ++s)
            if (seriesY(f, s, y)) cell(m_col, s).include(x, y);
        includeInFit(f, fit);
    }
    std::array<MinMax, kSeriesCount> fit{};
    Column& cell(int col, int s) { return m_cells[std::size_t(col) * kSeriesCount + std::size_t(s)]; }
    // Whole samples sit at whole x: the middles move there too.
    void emitAll(int s, std::vector<PlotPoint>& out, bool wholeX = true) {
        for (int col = 0; col < m_columns; ++col) {
            const double mid = m_x0 + m_width * (col + 0.5);
            emit(cell(col, s), wholeX ? std::floor(mid) : mid, out);
        }
    }

private:
    double m_x0;
    double m_width;
    int m_columns;
    int m_col = 0;
    std::vector<Column> m_cells;
};

// The extremes of frames [a, b) from the coarsest blocks that fit, the ragged ends from finer
// ones, and the last few frames decoded.
class Extremes {
public:
    // `decoded`: frames already decoded (the view's two ends), taken from there when they cover
    // what is asked.
    Extremes(const FrameIndex& index, ByteSource* bytes, double s0,
             std::initializer_list<const std::vector<decoder::Frame>*> decoded)
        : m_index(index), m_bytes(bytes), m_s0(s0), m_frames(s0, s0 + 1, 1), m_decoded(decoded) {}

    void add(int level, std::int64_t a, std::int64_t b) {
        if (b <= a) return;
        if (level < 0) {
            for (const auto* frames : m_decoded) {
                if (frames->empty() || indexOf(frames->front()) > a || indexOf(frames->back()) < b - 1) continue;
                for (const auto& f : *frames)
                    if (indexOf(f) >= a && indexOf(f) < b) m_frames.frame(f);
                return;
            }
            intact &= m_index.read(std::size_t(a), std::size_t(b - 1), m_bytes, m_frames);
            return;
        }
        const auto size = std::int64_t(FrameIndex::blockFrames(level));
        const std::int64_t from = (a + size - 1) / size;
        const std::int64_t to = b / size;  // blocks [from, to) lie inside
        if (from >= to) return add(level - 1, a, b);
        add(level - 1, a, from * size);
        add(level - 1, to * size, b);
        const auto& blocks = m_index.blocks(level);
        for (std::int64_t k = from; k < to; ++k) m_blocks.include(blocks[std::size_t(k)]);
        m_firstX = std::min(m_firstX, double(from * size) + m_s0);
        m_lastX = std::max(m_lastX, double(to * size - 1) + m_s0);
        m_any = true;
    }

    std::int64_t indexOf(const decoder::Frame& f) const { return std::int64_t(f.sample) - std::int64_t(m_s0); }

    bool intact = true;
    // The fitted extremes of the frames and blocks taken.
    void addFit(std::array<MinMax, kSeriesCount>& fit) const {
        for (std::size_t s = 0; s < fit.size(); ++s) fit[s].include(m_frames.fit[s]);
        if (!m_any) return;
        for (const int s : {decoder::kSpeedOddSeries, decoder::kSpeedEvenSeries}) {
            const int odd = s == decoder::kSpeedOddSeries;
            if (m_blocks.maxTicks[odd] == 0) continue;
            fit[std::size_t(s)].include(decoder::speedRpm(m_blocks.maxTicks[odd]));
            fit[std::size_t(s)].include(decoder::speedRpm(m_blocks.minTicks[odd]));
        }
        fit[decoder::kAngleSeries].include(m_blocks.fitMinAngle);
        fit[decoder::kAngleSeries].include(m_blocks.fitMaxAngle);
        fit[decoder::kAuxSeries].include(m_blocks.minAux * 10.0);
        fit[decoder::kAuxSeries].include(m_blocks.maxAux * 10.0);
    }
    // Series s's column: the decoded frames' and the blocks' together.
    Column column(int s) {
        Column c = m_frames.cell(0, s);
        if (!m_any) return c;
        double low;
        double high;
        switch (s) {
        case decoder::kSpeedOddSeries:
        case decoder::kSpeedEvenSeries: {
            const int odd = s == decoder::kSpeedOddSeries;
            if (m_blocks.maxTicks[odd] == 0) return c;
            low = decoder::speedRpm(m_blocks.maxTicks[odd]);
            high = decoder::speedRpm(m_blocks.minTicks[odd]);
            break;
        }
        case decoder::kAngleSeries:
            low = m_blocks.minAngle;
            high = m_blocks.maxAngle;
            break;
        default: low = m_blocks.minAux * 10.0; high = m_blocks.maxAux * 10.0;
        }
        // A block always stands for many points, so the column is drawn as a range.
        c.firstX = c.count ? std::min(c.firstX, m_firstX) : m_firstX;
        c.lastX = c.count ? std::max(c.lastX, m_lastX) : m_lastX;
        c.count += 2;
        c.range.include(low);
        c.range.include(high);
        return c;
    }

private:
    const FrameIndex& m_index;
    ByteSource* m_bytes;
    double m_s0;
    Columns m_frames;
    std::vector<const std::vector<decoder::Frame>*> m_decoded;
    FrameIndex::Block m_blocks;
    double m_firstX = std::numeric_limits<double>::infinity();
    double m_lastX = -std::numeric_limits<double>::infinity();
    bool m_any = false;
};

// The points of series s among `frames` (in x order, frame i at xs[i]), split at the view's ends.
void drawFew(const std::vector<decoder::Frame>& frames, const std::vector<double>& xs, int s, double x0, double x1,
             int columns, std::vector<PlotPoint>& out, Decimation& shape, bool wholeX) {
    std::vector<PlotPoint> inside;
    std::optional<PlotPoint> before;
    std::optional<PlotPoint> after;
    double y;
    // Frames missing in between (a stretch the log no longer holds) break the line there, half
    // a frame before the next one.
    bool gap = false;
    double halfFrame = 0.5;
    bool afterDone = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        if (i > 0 && f.sample != frames[i - 1].sample + 1) {
            gap = true;
            halfFrame = 0.5 * (xs[i] - xs[i - 1]) / (double(f.sample) - double(frames[i - 1].sample));
        }
        if (!seriesY(f, s, y)) continue;
        const double x = xs[i];
        if (x < x0) {
            before = PlotPoint{x, y};
        } else if (x <= x1) {
            if (gap && !inside.empty()) inside.push_back({x - halfFrame, kBreak});
            else if (gap) before.reset();
            inside.push_back({x, y});
        } else if (!afterDone) {
            if (!gap) after = PlotPoint{x, y};
            afterDone = true;
        }
        gap = false;
    }
    if (before) out.push_back(*before);
    if (double(inside.size()) <= kRawPointsPerColumn * columns) {
        out.insert(out.end(), inside.begin(), inside.end());
        shape = Decimation::Raw;
    } else {
        Columns cols(x0, x1, columns);
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (xs[i] >= x0 && xs[i] <= x1) cols.add(frames[i], xs[i]);
        cols.emitAll(s, out, wholeX);
        shape = Decimation::Envelope;
    }
    if (after) out.push_back(*after);
}

}  // namespace

bool seriesY(const decoder::Frame& f, int s, double& y) {
    switch (s) {
    case decoder::kSpeedOddSeries: y = f.speedRpm; return f.oddSpeedSeries;
    case decoder::kSpeedEvenSeries: y = f.speedRpm; return !f.oddSpeedSeries;
    case decoder::kAngleSeries: y = f.angle.times100; return true;
    default: y = f.aux * 10.0; return true;
    }
}

ViewLines decimateFrames(const FrameIndex& index, ByteSource* bytes, double x0, double x1, int columns,
                         SeriesPoints& out) {
    ViewLines view;
    auto& shapes = view.shapes;
    for (auto& points : out) points.clear();
    const auto n = std::int64_t(index.frames());
    if (n == 0 || !(x1 >= x0) || !std::isfinite(x0) || !std::isfinite(x1)) return view;
    columns = std::max(columns, 1);
    const double s0 = index.firstSample();
    // Frames lo..hi lie in the view (none when lo > hi); a line runs on to its nearest point
    // beyond each end, at most two frames away for a speed series.
    const auto lo = std::int64_t(std::max(0.0, std::ceil(x0 - s0)));
    const auto hi = std::int64_t(std::min(double(n - 1), std::floor(x1 - s0)));
    const std::int64_t frames = std::max<std::int64_t>(0, hi - lo + 1);

    if (double(frames) <= 2 * kRawPointsPerColumn * columns + 2 * kBeyond) {
        Collect few;
        const std::int64_t a = std::clamp<std::int64_t>(std::min(lo, n) - kBeyond, 0, n - 1);
        const std::int64_t b = std::clamp<std::int64_t>(std::max<std::int64_t>(hi, -1) + kBeyond, 0, n - 1);
        view.intact = index.read(std::size_t(a), std::size_t(b), bytes, few);
        std::vector<double> xs;
        xs.reserve(few.frames.size());
        for (const auto& f : few.frames) {
            xs.push_back(f.sample);
            if (f.sample >= x0 && f.sample <= x1) includeInFit(f, view.fit);
        }
        for (int s = 0; s < kSeriesCount; ++s)
            drawFew(few.frames, xs, s, x0, x1, columns, out[std::size_t(s)], shapes[std::size_t(s)], true);
        return view;
    }

    // The view's two ends decoded once each: the frames beyond them, and the ragged ends of the
    // outer columns, which block extremes do not cover (less than the finest block).
    const auto edge = std::int64_t(FrameIndex::blockFrames(0));
    Collect head;
    Collect tail;
    view.intact &= index.read(std::size_t(std::max<std::int64_t>(0, lo - kBeyond)),
                              std::size_t(std::min(hi, lo + edge)), bytes, head);
    view.intact &=
        index.read(std::size_t(std::max(lo, hi - edge)), std::size_t(std::min(n - 1, hi + kBeyond)), bytes, tail);
    double y;
    for (int s = 0; s < kSeriesCount; ++s) {
        auto& points = out[std::size_t(s)];
        points.reserve(2 * std::size_t(columns) + 2);
        for (auto it = head.frames.rbegin(); it != head.frames.rend(); ++it)
            if (double(it->sample) < x0 && seriesY(*it, s, y)) {
                points.push_back({double(it->sample), y});
                break;
            }
        shapes[std::size_t(s)] = Decimation::Envelope;
    }

    const double width = (x1 - x0) / columns;
    // The coarsest level whose blocks still come a few to a column; none: every frame is read.
    int level = -1;
    for (int l = FrameIndex::kLevels - 1; l >= 0 && level < 0; --l)
        if (double(frames) >= kFrameSnapBlocksPerColumn * double(FrameIndex::blockFrames(l)) * columns) level = l;
    if (level < 0) {
        Columns cols(x0, x1, columns);
        view.intact &= index.read(std::size_t(lo), std::size_t(hi), bytes, cols);
        for (int s = 0; s < kSeriesCount; ++s) cols.emitAll(s, out[std::size_t(s)]);
        view.fit = cols.fit;
    } else {
        // Inner column edges move to the nearest block edge of that level (at most a quarter of
        // a column, never a visible shift), so all but the two outer columns read block extremes.
        const auto blockSize = std::int64_t(FrameIndex::blockFrames(level));
        std::int64_t a = lo;
        for (int col = 0; col < columns; ++col) {
            std::int64_t b = hi + 1;
            if (col + 1 < columns) {
                // Clamped before rounding: a view far wider than the log must not overflow.
                const double edge = std::clamp((x0 + width * (col + 1) - s0) / double(blockSize), 0.0, double(n));
                b = std::clamp<std::int64_t>(std::int64_t(std::llround(edge)) * blockSize, a, hi + 1);
            }
            if (b <= a) continue;
            Extremes cell(index, bytes, s0, {&head.frames, &tail.frames});
            cell.add(level, a, b);
            view.intact &= cell.intact;
            cell.addFit(view.fit);
            const double mid = std::floor(x0 + width * (col + 0.5));
            for (int s = 0; s < kSeriesCount; ++s) emit(cell.column(s), mid, out[std::size_t(s)]);
            a = b;
        }
    }

    for (int s = 0; s < kSeriesCount; ++s)
        for (const auto& f : tail.frames)
            if (double(f.sample) > x1 && seriesY(f, s, y)) {
                out[std::size_t(s)].push_back({double(f.sample), y});
                break;
            }
    return view;
}

namespace {

// Frames with their x in seconds, in order.
class TimedFrames final : public FrameIndex::TimedSink {
public:
    explicit TimedFrames(std::uint64_t ticksBefore) : m_ticksBefore(ticksBefore) {}
    void frame(const decoder::Frame& f, std::uint64_t ticks) override {
        frames.push_back(f);
        xs.push_back(double(m_ticksBefore + ticks) / decoder::kTicksPerSecond);
    }
    std::vector<decoder::Frame> frames;
    std::vector<double> xs;

private:
    std::uint64_t m_ticksBefore;
};

}  // namespace

ViewLines decimateFramesInTime(const FrameIndex& index, ByteSource* bytes, std::uint64_t ticksBefore, double x0,
                               double x1, int columns, SeriesPoints& out) {
    ViewLines view;
    for (auto& points : out) points.clear();
    const auto n = std::int64_t(index.frames());
    if (n == 0 || !(x1 >= x0) || !std::isfinite(x0) || !std::isfinite(x1)) return view;
    columns = std::max(columns, 1);
    // Times in this index's own ticks, from its first frame.
    const auto ticksAt = [&](double x) { return x * decoder::kTicksPerSecond - double(ticksBefore); };
    const auto secondsOf = [ticksBefore](std::uint64_t ticks) {
        return double(ticksBefore + ticks) / decoder::kTicksPerSecond;
    };
    const auto lo = std::int64_t(index.framesBefore(ticksFrom(x0, ticksBefore, false), bytes, view.intact));
    const auto hi = std::int64_t(index.framesBefore(ticksFrom(x1, ticksBefore, true), bytes, view.intact)) - 1;
    const std::int64_t frames = std::max<std::int64_t>(0, hi - lo + 1);

    if (double(frames) <= 2 * kRawPointsPerColumn * columns + 2 * kBeyond) {
        TimedFrames few(ticksBefore);
        const std::int64_t a = std::clamp<std::int64_t>(std::min(lo, n) - kBeyond, 0, n - 1);
        const std::int64_t b = std::clamp<std::int64_t>(std::max<std::int64_t>(hi, -1) + kBeyond, 0, n - 1);
        view.intact &= index.readTimed(std::size_t(a), std::size_t(b), bytes, few);
        for (std::size_t i = 0; i < few.frames.size(); ++i)
            if (few.xs[i] >= x0 && few.xs[i] <= x1) includeInFit(few.frames[i], view.fit);
        for (int s = 0; s < kSeriesCount; ++s)
            drawFew(few.frames, few.xs, s, x0, x1, columns, out[std::size_t(s)], view.shapes[std::size_t(s)], false);
        return view;
    }

    // Column edges as frame indices: each inner one at the finest block edge nearest its time, so
    // a column of a few blocks reads their extremes. A column of fewer frames than that (slow
    // running, a handful of frames a pixel) is read frame by frame and each frame put in the
    // column of its own time: where the frames are few, their times are exact.
    const auto fine = std::int64_t(FrameIndex::blockFrames(0));
    const double width = (x1 - x0) / columns;
    std::vector<std::int64_t> edges(std::size_t(columns) + 1);
    edges.front() = lo;
    edges.back() = hi + 1;
    for (int col = 1; col < columns; ++col) {
        const auto k = std::int64_t(index.blockEdgeNear(ticksAt(x0 + width * col)));
        edges[std::size_t(col)] = std::clamp(k * fine, edges[std::size_t(col) - 1], hi + 1);
    }
    // The x a column's frames start or end at, bounding where its range is drawn: at a block
    // edge the earlier frame's time, the index's; at the view's ends the view's.
    const auto edgeX = [&](std::int64_t i) {
        if (i == n) return secondsOf(index.ticks());
        if (i % fine == 0) return secondsOf(index.ticksBeforeBlock(std::size_t(i / fine)));
        return i == lo ? x0 : x1;
    };

    TimedFrames head(ticksBefore);
    TimedFrames tail(ticksBefore);
    view.intact &= index.readTimed(std::size_t(std::max<std::int64_t>(0, lo - kBeyond)),
                                   std::size_t(std::min(hi, lo + fine)), bytes, head);
    view.intact &=
        index.readTimed(std::size_t(std::max(lo, hi - fine)), std::size_t(std::min(n - 1, hi + kBeyond)), bytes, tail);
    double y;
    for (int s = 0; s < kSeriesCount; ++s) {
        auto& points = out[std::size_t(s)];
        points.reserve(2 * std::size_t(columns) + 2);
        for (std::size_t i = head.frames.size(); i-- > 0;)
            if (head.xs[i] < x0 && seriesY(head.frames[i], s, y)) {
                points.push_back({head.xs[i], y});
                break;
            }
        view.shapes[std::size_t(s)] = Decimation::Envelope;
    }

    const double s0 = index.firstSample();
    const auto dense = [&](int col) { return edges[std::size_t(col) + 1] - edges[std::size_t(col)] >= 2 * fine; };
    for (int col = 0; col < columns;) {
        const std::int64_t a = edges[std::size_t(col)];
        if (dense(col)) {
            const std::int64_t b = edges[std::size_t(col) + 1];
            Extremes cell(index, bytes, s0, {&head.frames, &tail.frames});
            cell.add(FrameIndex::kLevels - 1, a, b);
            view.intact &= cell.intact;
            cell.addFit(view.fit);
            for (int s = 0; s < kSeriesCount; ++s) {
                Column c = cell.column(s);
                c.firstX = edgeX(a);
                c.lastX = edgeX(b);
                emit(c, x0 + width * (col + 0.5), out[std::size_t(s)]);
            }
            ++col;
            continue;
        }
        int end = col + 1;
        while (end < columns && !dense(end)) ++end;
        const std::int64_t b = edges[std::size_t(end)];
        if (b > a) {
            TimedFrames run(ticksBefore);
            view.intact &= index.readTimed(std::size_t(a), std::size_t(b - 1), bytes, run);
            // A frame beyond the run's columns by its time (its edges are block edges) stays in
            // the run's nearest column.
            std::vector<Column> cells(std::size_t(end - col) * kSeriesCount);
            int at = 0;
            for (std::size_t i = 0; i < run.frames.size(); ++i) {
                const double x = run.xs[i];
                while (col + at + 1 < end && x >= x0 + width * (col + at + 1)) ++at;
                for (int s = 0; s < kSeriesCount; ++s)
                    if (seriesY(run.frames[i], s, y)) cells[std::size_t(at * kSeriesCount + s)].include(x, y);
                includeInFit(run.frames[i], view.fit);
            }
            for (int at = 0; at < end - col; ++at)
                for (int s = 0; s < kSeriesCount; ++s)
                    emit(cells[std::size_t(at * kSeriesCount + s)], x0 + width * (col + at + 0.5), out[std::size_t(s)]);
        }
        col = end;
    }

    for (int s = 0; s < kSeriesCount; ++s)
        for (std::size_t i = 0; i < tail.frames.size(); ++i)
            if (tail.xs[i] > x1 && seriesY(tail.frames[i], s, y)) {
                out[std::size_t(s)].push_back({tail.xs[i], y});
                break;
            }
    return view;
}

}  // namespace darvelon::plot
