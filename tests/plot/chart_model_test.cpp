// The chart's data without a widget: every frame it was handed can be read back exactly.
#include "plot/chart_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "decoder/chart_points.h"
#include "decoder/frame_decoder.h"
#include "support/frames.h"

namespace darvelon::plot {
namespace {

TEST(ChartModel, ReadsBackEveryFrameExactlyAndKeepsTheChartsRanges) {
    struct Frames : decoder::FrameSink {
        void frame(const decoder::Frame& f) override { seen.push_back(f); }
        std::vector<decoder::Frame> seen;
    } frames;
    // Any stamps and aux values, with stray bytes: angles of either sign, all periods' sizes.
    std::mt19937 random(11);
    test::Bytes stream;
    for (int i = 0; i < 5000; ++i) {
        if (random() % 4 == 0) stream.push_back(std::uint8_t(random()));
        const auto f =
            test::frame(random() % decoder::kStampModulus, random() % decoder::kStampModulus, std::uint8_t(random()));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    ChartModel model;
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    bool toggleCopy = false;
    decoder::TFrameDecoder copy;
    std::span<const std::uint8_t> rest(stream);
    while (!rest.empty())
        rest = rest.subspan(decoder.feed(rest, toggle, static_cast<decoder::FrameSink&>(model)).consumed);
    rest = stream;
    while (!rest.empty()) rest = rest.subspan(copy.feed(rest, toggleCopy, frames).consumed);
    ASSERT_GT(frames.seen.size(), 4000u);
    ASSERT_EQ(model.frames(), frames.seen.size());
    double maxY = 0;
    for (const auto& f : frames.seen) {
        const auto back = model.frameNearest(f.sample + 0.25);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->sample, f.sample);
        EXPECT_EQ(back->periodTicks, f.periodTicks);
        EXPECT_EQ(std::memcmp(&back->speedRpm, &f.speedRpm, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&back->angle.degrees, &f.angle.degrees, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&back->angle.times100, &f.angle.times100, sizeof(double)), 0);
        EXPECT_EQ(back->aux, f.aux);
        EXPECT_EQ(back->oddSpeedSeries, f.oddSpeedSeries);
        maxY = std::max({maxY, f.speedRpm, f.angle.times100, f.aux * 10.0});
    }
    EXPECT_EQ(model.maxY(), maxY);
    EXPECT_EQ(model.dataXRange(), (std::pair<double, double>{0, double(frames.seen.back().sample)}));

    // Time is the running sum of the periods after the first frame; any range reads back whole.
    std::uint64_t ticks = 0;
    for (std::size_t i = 0; i < frames.seen.size(); ++i) {
        if (i > 0) ticks += frames.seen[i].periodTicks;
        ASSERT_EQ(model.secondsAt(frames.seen[i].sample), double(ticks) / 1.2e6) << i;
    }
    EXPECT_FALSE(model.secondsAt(frames.seen.back().sample + 1));
    Frames range;
    model.forEachFrame(1000.5, 3071, range);
    ASSERT_EQ(range.seen.size(), 2071u);
    EXPECT_EQ(range.seen.front().sample, 1001);
    EXPECT_EQ(range.seen.back().periodTicks, frames.seen[3071].periodTicks);
    model.clear();
    EXPECT_FALSE(model.frameNearest(0));
}

}  // namespace
}  // namespace darvelon::plot

namespace darvelon::plot {
namespace {

class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(const test::Bytes& bytes) : m_bytes(bytes) {}
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset >= m_bytes.size()) return 0;
        const std::size_t n = std::min(out.size(), std::size_t(m_bytes.size() - offset));
        std::memcpy(out.data(), m_bytes.data() + offset, n);
        return n;
    }

private:
    const test::Bytes& m_bytes;
};

// The picture of one series' plain points, written apart from the model: every point in view
// while there are at most two a column, else per column a lone point where it is or the lowest
// and highest at the column's middle; and the nearest point beyond each end.
Decimation plainLines(const std::vector<PlotPoint>& points, double x0, double x1, int columns,
                      std::vector<PlotPoint>& out, bool wholeX = true) {
    out.clear();
    const auto a =
        std::lower_bound(points.begin(), points.end(), x0, [](const PlotPoint& p, double x) { return p.x < x; });
    const auto b =
        std::upper_bound(points.begin(), points.end(), x1, [](double x, const PlotPoint& p) { return x < p.x; });
    if (a != points.begin()) out.push_back(*(a - 1));
    Decimation shape = Decimation::Raw;
    if (double(b - a) <= kRawPointsPerColumn * columns) {
        out.insert(out.end(), a, b);
    } else {
        shape = Decimation::Envelope;
        const double width = (x1 - x0) / columns;
        for (auto it = a; it != b;) {
            int col = 0;
            while (col + 1 < columns && it->x >= x0 + width * (col + 1)) ++col;
            auto end = it;
            MinMax range;
            while (end != b && (col + 1 == columns || end->x < x0 + width * (col + 1))) range.include((end++)->y);
            if (end - it == 1) {
                out.push_back(*it);
            } else {
                const double mid = x0 + width * (col + 0.5);
                const double x = std::clamp(wholeX ? std::floor(mid) : mid, it->x, (end - 1)->x);
                out.push_back({x, range.min});
                if (range.min != range.max) out.push_back({x, range.max});
            }
            it = end;
        }
    }
    if (b != points.end()) out.push_back(*b);
    return shape;
}

bool sameBits(const std::vector<PlotPoint>& a, const std::vector<PlotPoint>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(PlotPoint)) == 0);
}

// The model over a live log (stray bytes, counter wraps, zero periods skipped as a recording
// skips them) against the points a plain decode stores: a narrow view is the same points to the
// bit, a middling one the same envelope, and a wide one, drawn from block extremes, never shows
// a value the data lacks nor misses the range's lowest or highest.
TEST(ChartModel, ALogBackedModelDrawsWhatThePlainPointsShow) {
    std::mt19937 random(5);
    test::Bytes log;
    std::uint32_t stamp = 0;
    for (int i = 0; i < 200'000; ++i) {
        if (random() % 64 == 0) log.push_back(std::uint8_t(random()));
        if (random() % 5000 != 0) stamp = (stamp + 1 + random() % 60'000) % decoder::kStampModulus;
        const auto f = test::frame(stamp, random() % decoder::kStampModulus, std::uint8_t(random()));
        log.insert(log.end(), f.begin(), f.end());
    }
    bool toggle = true;
    decoder::TFrameDecoder decoder;
    ChartModel model;
    model.startFrames(decoder, toggle, std::make_unique<MemoryBytes>(log));
    std::array<std::vector<PlotPoint>, decoder::kSeriesCount> stores;
    struct Stores final : decoder::PlotTarget {
        std::array<std::vector<PlotPoint>, decoder::kSeriesCount>* stores;
        void add(int index, std::int32_t x, double y, decoder::Rgb) override {
            (*stores)[std::size_t(index)].push_back({double(x), y});
        }
    } plain;
    plain.stores = &stores;
    struct Both final : decoder::FrameSink {
        ChartModel* model;
        decoder::ChartPoints* points;
        std::vector<decoder::Frame> seen;
        void frame(const decoder::Frame& f) override {
            model->frame(f);
            points->frame(f);
            seen.push_back(f);
        }
        void bytesDecoded(std::span<const std::uint8_t> bytes, std::uint64_t at) override {
            model->bytesDecoded(bytes, at);
        }
    } both;
    decoder::ChartPoints points(plain);
    both.model = &model;
    both.points = &points;
    for (std::span<const std::uint8_t> rest(log); !rest.empty();)
        rest = rest.subspan(decoder.feed(rest, toggle, both).consumed);
    const std::size_t n = both.seen.size();
    ASSERT_GT(n, 190'000u);
    ASSERT_EQ(model.frames(), n);

    SeriesPoints drawn;
    std::vector<PlotPoint> expected;
    int raw = 0, middling = 0, wide = 0;
    for (int round = 0; round < 300; ++round) {
        const double span = std::pow(10.0, 1 + double(random() % 5000) / 1000);  // 10 .. 1e6 frames
        const double x0 = double(random() % (n + 2000)) - 1000.0 - span / 2 + double(random() % 100) / 100;
        const double x1 = x0 + span;
        const int columns = 5 + int(random() % 1200);
        const auto shapes = model.lines(x0, x1, columns, drawn).shapes;
        const bool snapped = x1 - x0 >= kFrameSnapBlocksPerColumn * double(FrameIndex::blockFrames(0)) * columns - 2;
        for (int s = 0; s < decoder::kSeriesCount; ++s) {
            const auto shape = plainLines(stores[std::size_t(s)], x0, x1, columns, expected);
            const auto& got = drawn[std::size_t(s)];
            if (shape == Decimation::Raw || !snapped) {
                ASSERT_EQ(shapes[std::size_t(s)], shape) << round << " " << s;
                ASSERT_TRUE(sameBits(got, expected)) << round << " " << s << " " << x0 << ".." << x1;
                (shape == Decimation::Raw ? raw : middling) += 1;
                continue;
            }
            ++wide;
            const auto& store = stores[std::size_t(s)];
            std::vector<double> ys;
            const auto a = std::size_t(
                std::lower_bound(store.begin(), store.end(), x0, [](const PlotPoint& p, double x) { return p.x < x; }) -
                store.begin());
            const auto b = std::size_t(
                std::upper_bound(store.begin(), store.end(), x1, [](double x, const PlotPoint& p) { return x < p.x; }) -
                store.begin());
            for (std::size_t i = a > 0 ? a - 1 : a; i < std::min(b + 1, store.size()); ++i) ys.push_back(store[i].y);
            const auto [lo, hi] = std::minmax_element(ys.begin(), ys.end());
            MinMax shown;
            for (const auto& p : got) {
                shown.include(p.y);
                ASSERT_NE(std::find(ys.begin(), ys.end(), p.y), ys.end()) << round << " " << s << " y " << p.y;
            }
            ASSERT_EQ(shown.min, *lo) << round << " " << s;
            ASSERT_EQ(shown.max, *hi) << round << " " << s;
        }
    }
    EXPECT_GT(raw, 50);
    EXPECT_GT(middling, 50);
    EXPECT_GT(wide, 50);

    // Frames, times and the nearest frame read back from the log as the decoder made them.
    for (std::size_t i = 0; i < n; i += 1 + random() % 3000) {
        const auto f = model.frameNearest(double(i) + 0.3);
        ASSERT_TRUE(f);
        ASSERT_EQ(f->endOffset, both.seen[i].endOffset);
        ASSERT_EQ(f->periodStamp, both.seen[i].periodStamp);
    }
    std::vector<std::uint64_t> sums(n);
    for (std::size_t i = 1; i < n; ++i) sums[i] = sums[i - 1] + both.seen[i].periodTicks;
    for (std::size_t i = 0; i < n; i += 1 + random() % 2000)
        ASSERT_EQ(model.secondsAt(std::int64_t(i)), double(sums[i]) / 1.2e6) << i;

    // Against time, across the counter's hundreds of wraps: each frame at the sum of the periods
    // before it. Where a column holds few frames the picture is the plain points' at those times
    // to the bit; where the columns take block extremes, each column shows what its own and its
    // neighbours' frames hold, never less and never more.
    model.setXAxis(ChartModel::XAxis::Seconds);
    std::vector<double> times(n);
    for (std::size_t i = 0; i < n; ++i) times[i] = double(sums[i]) / 1.2e6;
    EXPECT_EQ(model.dataXRange(), (std::pair{0.0, times.back()}));
    std::array<std::vector<PlotPoint>, decoder::kSeriesCount> timed;
    for (int s = 0; s < decoder::kSeriesCount; ++s)
        for (const auto& p : stores[std::size_t(s)]) timed[std::size_t(s)].push_back({times[std::size_t(p.x)], p.y});
    const double blockSeconds = 64 * 60'000 / 1.2e6;  // the longest 64 frames this log can hold
    int exact = 0, local = 0;
    for (int round = 0; round < 200; ++round) {
        const double span = times.back() * std::pow(10.0, -double(random() % 5000) / 1000);
        const double t0 = double(random() % 10'000) / 10'000 * (times.back() + span) - span * 0.75;
        const double t1 = t0 + span;
        const int columns = 5 + int(random() % 1200);
        const double width = span / columns;
        const auto shapes = model.lines(t0, t1, columns, drawn).shapes;
        std::size_t mostInAColumn = 0;
        for (int col = 0; col < columns; ++col) {
            const auto from = std::lower_bound(times.begin(), times.end(), t0 + width * col);
            const auto to = std::lower_bound(times.begin(), times.end(), t0 + width * (col + 1));
            mostInAColumn = std::max(mostInAColumn, std::size_t(to - from));
        }
        for (int s = 0; s < decoder::kSeriesCount; ++s) {
            SCOPED_TRACE(testing::Message() << "round " << round << " series " << s << " " << t0 << ".." << t1);
            const auto shape = plainLines(timed[std::size_t(s)], t0, t1, columns, expected, false);
            const auto& got = drawn[std::size_t(s)];
            ASSERT_TRUE(std::is_sorted(got.begin(), got.end(), [](auto& a, auto& b) { return a.x < b.x; }));
            if (shape == Decimation::Raw || mostInAColumn <= 16) {
                ASSERT_EQ(shapes[std::size_t(s)], shape);
                ASSERT_TRUE(sameBits(got, expected));
                ++exact;
                continue;
            }
            if (width < blockSeconds) continue;
            ++local;
            // Per column the range of the points drawn and of the plain points.
            const auto columnsOf = [&](const std::vector<PlotPoint>& points) {
                std::vector<MinMax> ranges(static_cast<std::size_t>(columns));
                for (const auto& p : points)
                    if (p.x >= t0 && p.x <= t1)
                        ranges[std::size_t(std::clamp(int((p.x - t0) / width), 0, columns - 1))].include(p.y);
                return ranges;
            };
            const auto shown = columnsOf(got);
            const auto plain = columnsOf(expected);
            const auto around = [&](const std::vector<MinMax>& ranges, int col) {
                MinMax r;
                for (int c = std::max(0, col - 2); c <= std::min(columns - 1, col + 2); ++c)
                    r.include(ranges[std::size_t(c)]);
                return r;
            };
            for (int col = 0; col < columns; ++col) {
                const MinMax& p = plain[std::size_t(col)];
                const MinMax& g = shown[std::size_t(col)];
                if (p.max >= p.min) {
                    const MinMax near = around(shown, col);
                    ASSERT_LE(near.min, p.min) << "column " << col;
                    ASSERT_GE(near.max, p.max) << "column " << col;
                }
                if (g.max >= g.min) {
                    const MinMax near = around(plain, col);
                    ASSERT_GE(g.min, near.min) << "column " << col;
                    ASSERT_LE(g.max, near.max) << "column " << col;
                }
            }
        }
    }
    EXPECT_GT(exact, 100);
    EXPECT_GT(local, 50);

    // The frame nearest a time, the frames in a span of time and each frame's own x.
    for (int round = 0; round < 500; ++round) {
        const double t = double(random() % 1'000'000) / 1'000'000 * (times.back() + 2) - 1;
        const auto after = std::size_t(std::lower_bound(times.begin(), times.end(), t) - times.begin());
        std::size_t nearest = std::min(after, n - 1);
        if (after > 0 && (after == n || t - times[after - 1] < times[after] - t)) nearest = after - 1;
        const auto f = model.frameNearest(t);
        ASSERT_TRUE(f);
        ASSERT_EQ(f->sample, std::int32_t(nearest)) << t;
        ASSERT_EQ(model.xOfSample(f->sample), times[nearest]);
        // A frame's own time finds it, however the division rounded.
        ASSERT_EQ(model.samplesIn(times[nearest], times[nearest]),
                  std::optional(std::pair{std::int64_t(f->sample), std::int64_t(f->sample)}));
        const double t1 = t + double(random() % 1000) / 10;
        const auto last = std::size_t(std::upper_bound(times.begin(), times.end(), t1) - times.begin());
        const auto in = model.samplesIn(t, t1);
        if (after >= last) {
            ASSERT_FALSE(in) << t << ".." << t1;
        } else {
            ASSERT_TRUE(in);
            ASSERT_EQ(in->first, std::int64_t(after));
            ASSERT_EQ(in->second, std::int64_t(last - 1));
        }
    }
}

}  // namespace
}  // namespace darvelon::plot

namespace darvelon::plot {
namespace {

// Frames to take with doubt, those after bytes the decoder skipped and those whose stamps
// straddle the counter's wrap: each one in a narrow view, each 64-frame block holding any in a
// wide one, read back from the log.
TEST(ChartModel, FindsTheDoubtfulFramesOneByOneNarrowAndByBlockWide) {
    const std::set<std::size_t> strayBefore{100, 101, 5000, 9000, 19'999};
    test::Bytes log;
    std::set<double> expected;
    for (std::size_t k = 0; k < 20'000; ++k) {
        if (strayBefore.count(k)) log.push_back(0x42);
        const auto stamp = std::uint32_t(k * 7200 % decoder::kStampModulus);
        // The phase 7000 ticks behind: its stamp lies before the wrap when the period's is after.
        const auto f = test::frame(stamp, (stamp + decoder::kStampModulus - 7000) % decoder::kStampModulus, 1);
        log.insert(log.end(), f.begin(), f.end());
        if (k > 0 && (strayBefore.count(k) || stamp < 7000)) expected.insert(double(k - 1));
    }
    ChartModel model;
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    model.startFrames(decoder, toggle, std::make_unique<MemoryBytes>(log));
    decoder.feed(log, toggle, static_cast<decoder::FrameSink&>(model));
    ASSERT_EQ(expected.size(), 12u);

    for (const double from : {0.0, 2000.0, 8990.0, 17'990.0}) {
        std::set<double> inView;
        for (const double s : expected)
            if (s >= from && s <= from + 2000) inView.insert(s);
        const auto marks = model.doubtfulIn(from, from + 2000, 700);
        EXPECT_EQ(std::set<double>(marks.begin(), marks.end()), inView) << from;
    }
    std::set<double> blocks;
    for (const double s : expected) blocks.insert(std::floor(s / 64) * 64 + 32);
    const auto wide = model.doubtfulIn(0, 20'000, 100);
    EXPECT_EQ(std::set<double>(wide.begin(), wide.end()), blocks);
}

}  // namespace
}  // namespace darvelon::plot
