// The chart's tools on decoded frames, checked against what the bytes were made from.
#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <random>
#include <sstream>

#include "decoder/chart_points.h"
#include "decoder/csv_export.h"
#include "decoder/frame_decoder.h"
#include "measure/range_csv.h"
#include "measure/recent_range.h"
#include "measure/span_measure.h"
#include "support/engine_pull.h"
#include "support/frames.h"

namespace darvelon::measure {
namespace {

void decodeInto(plot::ChartModel& model, const test::Bytes& bytes) {
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    decoder.feed(bytes, toggle, static_cast<decoder::FrameSink&>(model));
}

class Pull : public ::testing::Test {
protected:
    void SetUp() override { decodeInto(model, pull.bytes); }
    std::int64_t firstFrameReaching(double rpm) const {
        for (std::int64_t s = 0;; ++s)
            if (model.frameNearest(double(s))->speedRpm >= rpm) return s;
    }
    test::EnginePull pull = test::EnginePull{}.make();
    plot::ChartModel model;
};

// Across the counter's wrap, which the pull crosses a quarter of the way in.
TEST_F(Pull, TimeIsTheSumOfThePeriodsAcrossTheCounterWrap) {
    ASSERT_EQ(model.frames(), pull.ticks.size());
    for (std::size_t s = 0; s < pull.ticks.size(); ++s) ASSERT_EQ(*model.secondsAt(std::int64_t(s)), pull.secondsOf(s));
}

TEST_F(Pull, CursorsMeasureTheClosedFormOfAConstantAcceleration) {
    const std::int64_t a = firstFrameReaching(3500);
    const std::int64_t b = firstFrameReaching(6500);
    const auto span = measureSpan(model, a, b);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->a.sample, a);
    EXPECT_EQ(span->b.sample, b);
    EXPECT_EQ(span->a.seconds, pull.secondsOf(std::size_t(a)));
    EXPECT_DOUBLE_EQ(span->seconds, pull.secondsOf(std::size_t(b)) - pull.secondsOf(std::size_t(a)));
    // v(t) = v0 + a t: a rounded period and a truncated speed are off by under 2 rpm at each end.
    EXPECT_NEAR(span->speedRpm, pull.rpmPerSecond * span->seconds, 4);
    EXPECT_NEAR(span->speedRpm, 3000, 10);
    ASSERT_TRUE(span->rpmPerSecond);
    EXPECT_NEAR(*span->rpmPerSecond, pull.rpmPerSecond, 4 / span->seconds);
    // The angle rises frame by frame: lowest at A, highest at B, the mean halfway.
    EXPECT_EQ(span->frames, std::size_t(b - a + 1));
    EXPECT_NEAR(span->angleMin, pull.angles[std::size_t(a)], 0.05);
    EXPECT_NEAR(span->angleMax, pull.angles[std::size_t(b)], 0.05);
    EXPECT_NEAR(span->angleMean, (pull.angles[std::size_t(a)] + pull.angles[std::size_t(b)]) / 2, 0.05);

    // Backwards, the differences turn sign and the angle is still over the same frames.
    const auto back = measureSpan(model, b, a);
    EXPECT_EQ(back->speedRpm, -span->speedRpm);
    EXPECT_EQ(back->rpmPerSecond, span->rpmPerSecond);
    EXPECT_EQ(back->angleMean, span->angleMean);
    EXPECT_FALSE(measureSpan(model, a, a)->rpmPerSecond);
    EXPECT_FALSE(measureSpan(model, a, std::int64_t(model.frames())));
}

// A recording's chart over its log: frames keep their stamps. The phase lags by 175 degrees, so
// the 2332nd frame's stamps straddle the counter's wrap; stray bytes come before two frames.
TEST(SpanMeasure, AngleFiguresTakeTheCorrectedAngleAndCountDoubtfulFrames) {
    // Never read: the chart keeps a recording's latest frames whole.
    struct Unread final : plot::ByteSource {
        std::size_t read(std::uint64_t, std::span<std::uint8_t>) override { return 0; }
    };
    test::Bytes bytes = test::steadyFrames(2501, 7000);
    for (const std::size_t before : {2400, 100}) {  // later first, so the earlier offset holds
        const test::Bytes noise = {0xFF, 0x13, 0x00};
        bytes.insert(bytes.begin() + std::ptrdiff_t(9 * before), noise.begin(), noise.end());
    }
    plot::ChartModel model;
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    model.startFrames(decoder, toggle, std::make_unique<Unread>());
    decoder.feed(bytes, toggle, static_cast<decoder::FrameSink&>(model));
    ASSERT_EQ(model.frames(), 2500u);
    ASSERT_LT(model.frameNearest(2330)->angle.degrees, -300'000);

    const auto across = measureSpan(model, 2499, 2000);
    ASSERT_TRUE(across);
    EXPECT_EQ(across->frames, 500u);
    EXPECT_EQ(across->angleMean, 175);
    EXPECT_EQ(across->angleMin, 175);
    EXPECT_EQ(across->angleMax, 175);
    EXPECT_EQ(across->doubtful, 2u);  // the straddling frame, the one after noise
    EXPECT_EQ(measureSpan(model, 0, 1000)->doubtful, 1u);
    EXPECT_EQ(measureSpan(model, 100, 2329)->doubtful, 0u);
}

TEST_F(Pull, RecentRangeStartsAtTheFirstFrameWithinTheLastSeconds) {
    const double last = pull.secondsOf(pull.ticks.size() - 1);
    for (const double seconds : {0.01, 0.5, 1.0, 1.99}) {
        const auto [from, to] = recentRange(model, seconds);
        EXPECT_EQ(to, double(pull.ticks.size() - 1));
        const auto s = std::size_t(from);
        ASSERT_EQ(double(s), from);
        EXPECT_GE(pull.secondsOf(s), last - seconds) << seconds;
        EXPECT_LT(pull.secondsOf(s - 1), last - seconds) << seconds;
    }
    EXPECT_EQ(recentRange(model, 60), model.dataXRange());
    EXPECT_EQ(recentRange(plot::ChartModel{}, 60), (std::pair<double, double>{0, 0}));
}

TEST_F(Pull, RangeCsvIsTheDecodeRowsOfTheRangeWithTheirTimes) {
    std::ostringstream decoded;
    decoder::CsvFrameWriter writer(decoded);
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    decoder.feed(pull.bytes, toggle, writer);
    std::istringstream rows(decoded.str());
    std::string expected = decoder::kTimedCsvHeader;
    std::size_t sample = 0;
    for (std::string row; std::getline(rows, row); ++sample) {
        if (sample < 100 || sample > 250) continue;
        char time[32];
        expected += row + ',' + std::string(time, std::to_chars(time, time + 32, pull.secondsOf(sample)).ptr) + '\n';
    }
    std::ostringstream out;
    EXPECT_EQ(exportRangeCsv(model, 99.5, 250.2, out), 151u);
    EXPECT_EQ(out.str(), expected);
}

}  // namespace
}  // namespace darvelon::measure
