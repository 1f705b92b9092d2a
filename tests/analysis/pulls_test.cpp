// Pulls held against the closed form of a pull at constant acceleration, and against the rule
// itself on speeds written out by hand.
#include "analysis/pulls.h"

#include <gtest/gtest.h>

#include <limits>

#include "decoder/frame_decoder.h"
#include "support/engine_pull.h"

namespace darvelon::analysis {
namespace {

TEST(Pulls, AConstantAccelerationMatchesTheClosedForm) {
    // 2000 to 11000 rpm at 3000 rpm/s, the counter wrapping a quarter of the way in.
    test::EnginePull pull;
    pull.fromRpm = 2000;
    pull.rpmPerSecond = 3000;
    pull.seconds = 3;
    pull.angleFrom = 5;
    pull.angleTo = 35;
    pull.make();
    PullFinder finder;
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    ASSERT_FALSE(decoder.feed(pull.bytes, toggle, finder).zeroPeriod);
    ASSERT_EQ(finder.pulls().size(), 1u);
    const Pull& p = finder.pulls()[0];

    // The frames either side of each threshold, by the speed the stream was built with (to a
    // rpm: periods are whole ticks; neighbouring frames lie 20 to 60 rpm apart).
    const auto start = std::size_t(p.startSample), end = std::size_t(p.endSample);
    EXPECT_LE(pull.rpmOf(start), 3000 + 1);
    EXPECT_GT(pull.rpmOf(start + 1), 3000 - 1);
    EXPECT_GE(pull.rpmOf(end), 7000 - 1);
    EXPECT_LT(pull.rpmOf(end - 1), 7000 + 1);
    EXPECT_EQ(p.ticks, pull.ticks[end] - pull.ticks[start]);
    EXPECT_EQ(p.frames, end - start + 1);
    // 4000 rpm at 3000 rpm/s, give or take the frames' steps.
    EXPECT_NEAR(p.seconds(), 4000.0 / 3000, 0.006);
    EXPECT_NEAR(p.rpmPerSecond(), 3000, 3000 * 0.005);
    // The angle rises linearly frame by frame, so its mean is the mean of the two ends; each
    // lag was rounded to a whole tick (at most 180 / 5143 degrees at 7000 rpm).
    EXPECT_NEAR(p.angleMeanDeg, (pull.angles[start] + pull.angles[end]) / 2, 0.01);
}

decoder::Frame frameAt(std::int32_t sample, double rpm, std::uint32_t ticks, double degrees) {
    decoder::Frame f;
    f.sample = sample;
    f.speedRpm = rpm;
    f.periodTicks = ticks;
    f.angle = {degrees, degrees * 100};
    f.periodStamp = 1000;
    f.phaseStamp = 1000 - std::uint32_t(degrees);  // a lag well inside half the counter
    return f;
}

TEST(Pulls, StartAtTheLastLowFrameEndAtTheFirstHighOneAndNeedALowFrameBetween) {
    // rpm, and each frame's period and angle chosen so sums are exact.
    const double rpm[] = {2500, 2900, 3100, 3000, 4000, 7000, 6900, 7200, 5000, 3001, 8000, 2800, 9000, 2000, 6999};
    PullFinder finder;
    for (std::int32_t i = 0; i < std::int32_t(std::size(rpm)); ++i)
        finder.frame(frameAt(i + 40, rpm[i], std::uint32_t(1000 * (i + 1)), double(i)));
    // Frame 3 (3000 rpm, the low speed itself) starts the first; 5 (7000) ends it; the climb back
    // over 7000 at 7 and 10 is the same pull's aftermath; 11 starts the second, 12 ends it; 13 is
    // never followed by a high frame.
    ASSERT_EQ(finder.pulls().size(), 2u);
    const Pull& first = finder.pulls()[0];
    EXPECT_EQ(first.startSample, 43);
    EXPECT_EQ(first.endSample, 45);
    EXPECT_EQ(first.ticks, 5000u + 6000u);
    EXPECT_EQ(first.speedStartRpm, 3000);
    EXPECT_EQ(first.speedEndRpm, 7000);
    EXPECT_EQ(first.angleMeanDeg, (3.0 + 4.0 + 5.0) / 3);
    EXPECT_EQ(first.rpmPerSecond(), 4000 / (11000 / 1.2e6));
    const Pull& second = finder.pulls()[1];
    EXPECT_EQ(second.startSample, 51);
    EXPECT_EQ(second.endSample, 52);
    EXPECT_EQ(second.ticks, 13000u);

    // Other thresholds; the one frame whose stamps straddle the wrap counts at its corrected angle.
    PullFinder narrow(4000, 5000);
    for (std::int32_t i = 0; i < std::int32_t(std::size(rpm)); ++i) {
        decoder::Frame f = frameAt(i, rpm[i], 600, 1);
        if (i == 5) {
            f.periodStamp = 100;
            f.phaseStamp = decoder::kStampModulus - 200;  // 300 ticks before, across the wrap
            f.angle = decoder::angle(std::int32_t(f.periodStamp) - std::int32_t(f.phaseStamp), 600);
        }
        narrow.frame(f);
    }
    // 4 -> 5; 5000 at 8 is no pull, nothing at or below 4000 came since; 9 -> 10, 11 -> 12, 13 -> 14.
    ASSERT_EQ(narrow.pulls().size(), 4u);
    EXPECT_EQ(narrow.pulls()[3].endSample, 14);
    EXPECT_EQ(narrow.pulls()[0].startSample, 4);
    EXPECT_EQ(narrow.pulls()[0].endSample, 5);
    EXPECT_EQ(narrow.pulls()[0].angleMeanDeg, (1 + 90.0) / 2);

    EXPECT_THROW(PullFinder(7000, 3000), std::invalid_argument);
    EXPECT_THROW(PullFinder(3000, 3000), std::invalid_argument);
    EXPECT_THROW(PullFinder(0, std::numeric_limits<double>::infinity()), std::invalid_argument);
}

}  // namespace
}  // namespace darvelon::analysis
