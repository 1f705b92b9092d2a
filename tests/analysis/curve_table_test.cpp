// The curve table held against a direct count: bins found by integer arithmetic on the whole
// speeds, times summed from the periods the stream was built with, never from the decoder.
#include "analysis/curve_table.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <sstream>

#include "analysis/curve_csv.h"
#include "analysis/curve_picture.h"
#include "decoder/frame_decoder.h"
#include "support/curve_tables.h"
#include "support/fuzzed_stream.h"

namespace darvelon::analysis {
namespace {

struct Decoded : decoder::FrameSink {
    void frame(const decoder::Frame& f) override { frames.push_back(f); }
    std::vector<decoder::Frame> frames;
    std::vector<double> seconds;    // of each frame, from the periods as built
    std::vector<bool> strayBefore;  // as built
};

Decoded decodeFuzzed(unsigned seed, std::size_t count) {
    const test::FuzzedStream stream = test::fuzzedStream(seed, count);
    Decoded d;
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    EXPECT_FALSE(decoder.feed(stream.bytes, toggle, d).zeroPeriod);
    EXPECT_EQ(d.frames.size(), stream.periods.size());
    for (std::size_t i = 0; i < d.frames.size(); ++i) EXPECT_EQ(d.frames[i].periodTicks, stream.periods[i]);
    d.seconds = stream.seconds();
    d.strayBefore = stream.strayBefore;
    return d;
}

// The stamp difference modulo 2^24 in unsigned arithmetic, read as a signed 24-bit number.
std::int32_t lagTicks(const decoder::Frame& f) {
    const std::uint32_t lag = (f.periodStamp - f.phaseStamp) & (decoder::kStampModulus - 1);
    return lag & (decoder::kStampModulus >> 1) ? std::int32_t(lag) - std::int32_t(decoder::kStampModulus)
                                               : std::int32_t(lag);
}

struct DirectCount {
    std::vector<CurveBin> bins;
    std::uint64_t doubtful = 0;
};

DirectCount directCount(const Decoded& d, std::int64_t num, std::int64_t den, std::optional<TimeWindow> w) {
    std::vector<std::pair<std::int64_t, double>> kept;
    DirectCount out;
    for (std::size_t i = 0; i < d.frames.size(); ++i) {
        if (w && (d.seconds[i] < w->fromSeconds || d.seconds[i] > w->toSeconds)) continue;
        const decoder::Frame& f = d.frames[i];
        const auto rpm = std::int64_t(f.speedRpm);
        EXPECT_EQ(double(rpm), f.speedRpm);
        const std::int32_t lag = lagTicks(f);
        kept.emplace_back(rpm, decoder::angle(lag, f.periodTicks).degrees);
        out.doubtful += d.strayBefore[i] || lag != std::int64_t(f.periodStamp) - std::int64_t(f.phaseStamp);
    }
    out.bins = test::directCurve(kept, num, den);
    return out;
}

TEST(CurveTable, BinsAndTimeWindowsMatchADirectCountOnAFuzzedStream) {
    const Decoded d = decodeFuzzed(5, 20000);
    std::size_t wraps = 0;
    for (std::size_t i = 1; i < d.frames.size(); ++i) wraps += d.frames[i].periodStamp < d.frames[i - 1].periodStamp;
    ASSERT_GT(wraps, 100u);
    // Random phases: about a quarter of the frames have stamps more than half the counter apart.
    std::size_t wrappedAngles = 0;
    for (const auto& f : d.frames) wrappedAngles += lagTicks(f) != std::int64_t(f.periodStamp) - f.phaseStamp;
    ASSERT_GT(wrappedAngles, d.frames.size() / 5);

    const std::size_t a = d.frames.size() / 4;
    const std::size_t b = d.frames.size() / 2;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<TimeWindow> window;
        std::uint64_t frames;  // known from the frame indices alone
    };
    const Case cases[] = {
        {std::nullopt, d.frames.size()},
        {TimeWindow{d.seconds[a], d.seconds[b]}, b - a + 1},  // both edges are frames' times
        {TimeWindow{std::nextafter(d.seconds[a], inf), std::nextafter(d.seconds[b], 0.0)}, b - a - 1},
        {TimeWindow{0, 0}, 1},
        {TimeWindow{d.seconds[b], inf}, d.frames.size() - b},
        {TimeWindow{d.seconds.back() + 1, inf}, 0},
    };
    const std::pair<std::int64_t, std::int64_t> widths[] = {{100, 1}, {1, 1}, {7, 1}, {5, 2}, {3, 4}};
    for (const auto& [num, den] : widths) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << num << "/" << den << " rpm, window from " << (c.window ? c.window->fromSeconds : -1));
            CurveTable table(double(num) / double(den), c.window);
            for (const auto& f : d.frames) table.frame(f);
            EXPECT_EQ(table.frames(), c.frames);
            EXPECT_EQ(test::framesIn(table.bins()), c.frames);
            const DirectCount direct = directCount(d, num, den, c.window);
            test::expectSameBins(table.bins(), direct.bins);
            EXPECT_EQ(table.doubtfulFrames(), direct.doubtful);
        }
    }
}

TEST(CurveTable, RefusesABinWidthItCannotBinBy) {
    for (const double width : {0.0, -100.0, 0.0009, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(CurveTable{width}, std::invalid_argument) << width;
    EXPECT_EQ(CurveTable{kMinBinRpm}.binRpm(), kMinBinRpm);
}

// The CSV is for reading back: every number in it parses to the very double of the table.
TEST(CurveCsv, EveryNumberReadsBackAsTheTableHoldsIt) {
    CurveTable table(0.75);
    for (const auto& f : decodeFuzzed(8, 3000).frames) table.frame(f);
    std::ostringstream out;
    writeCurveCsv(table.bins(), out);
    std::istringstream in(out.str());
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line + "\n", kCurveCsvHeader);
    for (const CurveBin& b : table.bins()) {
        ASSERT_TRUE(std::getline(in, line));
        std::vector<double> fields;
        for (const char *at = line.data(), *end = at + line.size(); at <= end; ++at) {
            double value = 0;
            const auto [stop, error] = std::from_chars(at, end, value);
            ASSERT_EQ(error, std::errc{}) << line;
            fields.push_back(value);
            at = stop;  // on the comma, or at the end
        }
        EXPECT_EQ(fields, (std::vector<double>{b.fromRpm, b.toRpm, double(b.frames), b.meanDeg, b.minDeg, b.maxDeg}))
            << line;
    }
    EXPECT_FALSE(std::getline(in, line));
}

}  // namespace
}  // namespace darvelon::analysis

namespace darvelon::analysis {
namespace {

// The picture behind the curve window: its ranges leave out the outermost thousandth, every
// frame inside them lands in one cell, and what it holds does not grow with the frames.
TEST(CurvePicture, RangesHoldTheBulkAndMemoryStaysWhateverTheFrames) {
    std::size_t memory = 0;
    for (const std::size_t n : {std::size_t(10'000), std::size_t(1'000'000)}) {
        CurvePicture picture(100);
        decoder::Frame f;
        f.periodTicks = 7200;
        picture.setPass(CurvePicture::Pass::Counting);
        // Speeds 1000..5999 rpm evenly, angles 0..99 degrees; a thousandth far off either way.
        const auto frameAt = [&](std::size_t i) {
            f.speedRpm = 1000 + double(i % 5000);
            f.angle.degrees = double(i % 100);
            if (i % 2000 == 7) f.angle.degrees = -1e6;
            if (i % 2000 == 8) f.speedRpm = 1e7;
        };
        for (std::size_t i = 0; i < n; ++i) {
            frameAt(i);
            picture.frame(f);
        }
        const auto bulk = picture.bulk();
        ASSERT_TRUE(bulk);
        EXPECT_NEAR(bulk->rpmLow, 1005, 10) << n;
        EXPECT_NEAR(bulk->rpmHigh, 5995, 10) << n;
        EXPECT_NEAR(bulk->degLow, 0, 0.2) << n;
        EXPECT_NEAR(bulk->degHigh, 99, 0.2) << n;
        picture.drawOver(*bulk);
        picture.setPass(CurvePicture::Pass::Drawing);
        for (std::size_t i = 0; i < n; ++i) {
            frameAt(i);
            picture.frame(f);
        }
        std::uint64_t counted = 0;
        for (int y = 0; y < CurveRaster::kHeight; ++y)
            for (int x = 0; x < CurveRaster::kWidth; ++x) counted += picture.raster().count(x, y);
        std::uint64_t inside = 0;
        for (std::size_t i = 0; i < n; ++i) {
            frameAt(i);
            inside += f.speedRpm >= bulk->rpmLow && f.speedRpm <= bulk->rpmHigh && f.angle.degrees >= bulk->degLow &&
                      f.angle.degrees <= bulk->degHigh;
        }
        EXPECT_EQ(counted, inside) << n;
        EXPECT_EQ(picture.table().frames(), n);
        if (memory == 0) memory = picture.memoryBytes();
        EXPECT_EQ(picture.memoryBytes(), memory);
        EXPECT_LT(memory, std::size_t(8) << 20);
    }
}

}  // namespace
}  // namespace darvelon::analysis
