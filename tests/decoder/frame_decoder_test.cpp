/*
 * Drives TFrameDecoder with nine-byte frames (an FF FF sync pair, a three-byte period stamp, a
 * three-byte phase stamp and an aux byte) and checks both its plotted points and the Frame values
 * it hands a FrameSink. Bytes go in one at a time through step or as spans through feed, with the
 * caller owning the toggle flag and sink passed to each call. A first frame only sets the
 * reference stamp; each later one yields a speed point, an angle point and the aux value times
 * ten. Several tests decode one stream twice, cut differently, and demand identical results.
 */
#include "decoder/frame_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "decoder/corrected_angle.h"
#include "decoder/frame_format.h"
#include "decoder/zero_divide.h"
#include "recording_target.h"
#include "support/frames.h"

using namespace darvelon::decoder;
using darvelon::test::Bytes;
using darvelon::test::concat;
using darvelon::test::frame;
using darvelon::test::PlottedPoint;
using darvelon::test::RecordingTarget;

namespace {

// Bundles a decoder with the toggle and recording target it needs, so a stream can be replayed
// through step a byte at a time from a fresh decoder with the toggle false.
struct DecodeRun {
    TFrameDecoder decoder;
    bool toggle = false;
    RecordingTarget target;
    void bytewise(const Bytes& bytes) {
        for (auto b : bytes) decoder.step(b, toggle, target);
    }
};

// Collects each decoded Frame in order, for tests that check frame values rather than plotted
// points.
struct FrameList : FrameSink {
    void frame(const Frame& f) override { seen.push_back(f); }
    std::vector<Frame> seen;
};

}  // namespace

TEST(FrameDecoder, TwoFramesPlotSpeedAngleAndAuxAtXZero) {
    DecodeRun run;
    // Period 0x008CA0 = 36000, then 0x011940 = 72000 with phase 36000 and aux 7: the tick
    // difference is 36000, so the angle is (72000 − 36000) × 18000 / 36000 = 18000 and the aux
    // point is 7 × 10 = 70.
    run.bytewise(
        {0xFF, 0xFF, 0x00, 0x8C, 0xA0, 0x00, 0x00, 0x00, 0x05, 0xFF, 0xFF, 0x01, 0x19, 0x40, 0x00, 0x8C, 0xA0, 0x07});
    const std::vector<PlottedPoint> expected = {
        {kSpeedEvenSeries, 0, 999, kBlue}, {kAngleSeries, 0, 18000, kBlack}, {kAuxSeries, 0, 70, kGreen}};
    EXPECT_EQ(run.target.points, expected);
    // One plotted speed point flipped the toggle from false, SampleIndex counts plotted frames,
    // and the reference becomes the second frame's period.
    EXPECT_TRUE(run.toggle);
    EXPECT_EQ(run.decoder.SampleIndex, 1);
    EXPECT_EQ(run.decoder.PrevPeriodStamp, 72000);
}

TEST(FrameDecoder, SpeedAlternatesBetweenBlueAndRedSeries) {
    DecodeRun run;
    Bytes stream;
    // Stamps step by 7200 ticks, so every speed is 36,000,000 / 7200 = 5000; the first frame plots
    // nothing, leaving five frames and fifteen points.
    for (std::uint32_t i = 0; i < 6; ++i) {
        const Bytes f = frame(i * 7200, i * 7200, std::uint8_t(i));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    run.bytewise(stream);
    ASSERT_EQ(run.target.points.size(), 15u);
    for (std::size_t k = 0; k < 5; ++k) {
        const PlottedPoint& speed = run.target.points[3 * k];
        EXPECT_EQ(speed.x, std::int32_t(k));
        // Even samples go to the blue series and odd ones to the red, while the aux point of
        // sample k comes from frame k + 1.
        EXPECT_EQ(speed.index, k % 2 ? kSpeedOddSeries : kSpeedEvenSeries);
        EXPECT_EQ(speed.colour, k % 2 ? kRed : kBlue);
        EXPECT_EQ(speed.y, 5000);
        EXPECT_EQ(run.target.points[3 * k + 2].y, (k + 1) * 10.0);
    }
}

// Sync hunting: what precedes a valid FF FF pair must not shift the frame.
struct SyncCase {
    const char* name;
    Bytes prefix;
    friend void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }
};
class SyncHunting : public ::testing::TestWithParam<SyncCase> {};

// Whatever the prefix, three frames give two plotted frames, so six points identical to the
// noise-free run.
TEST_P(SyncHunting, FramesAfterTheNoiseDecodeNormally) {
    DecodeRun clean;
    DecodeRun noisy;
    const Bytes body = concat({frame(1000, 900, 1), frame(2000, 1500, 2), frame(3000, 2999, 3)});
    clean.bytewise(body);
    noisy.bytewise(concat({GetParam().prefix, body}));
    EXPECT_EQ(noisy.target.points, clean.target.points);
    EXPECT_EQ(noisy.target.points.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, SyncHunting,
                         ::testing::Values(SyncCase{"nothing", {}}, SyncCase{"garbage", {0x01, 0x02, 0x00, 0x7F}},
                                           SyncCase{"lone_ff", {0x00, 0xFF, 0x12}}, SyncCase{"ff_12", {0xFF, 0x12}},
                                           SyncCase{"ff_then_zero", {0xFF, 0x00, 0x00}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The FF after 12 opens the real sync; the speed 360,000 = 36,000,000 / (200 − 100) shows the
// first frame was taken at its true start.
TEST(FrameDecoder, InFf12FfFfTheSecondPairSyncs) {
    DecodeRun run;
    run.bytewise(concat({{0xFF, 0x12}, frame(100, 0, 0), frame(200, 0, 0)}));
    ASSERT_EQ(run.target.points.size(), 3u);
    EXPECT_EQ(run.target.points[0].y, 360'000);
}

// After FF FF, a third FF is read as period data, not as a fresh sync: the frame completes with
// aux 9 and, being the first, plots nothing.
TEST(FrameDecoder, ThirdFfIsTheHighBytePeriod) {
    DecodeRun run;
    // FF FF FF 00 00 ...: period 0xFF0000.
    run.bytewise({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09});
    EXPECT_EQ(run.decoder.PeriodStamp, double(0xFF0000));
    EXPECT_EQ(run.decoder.AuxByte, 9);
    EXPECT_TRUE(run.decoder.HavePrevFrame);
    EXPECT_TRUE(run.target.points.empty());
}

TEST(FrameDecoder, PeriodWrapsAtTwoToTheTwentyFour) {
    DecodeRun run;
    // From 16,777,000 to 200 the difference is taken modulo 2^24: 200 + 16,777,216 − 16,777,000 =
    // 416 ticks; the angle is 0 because period and phase are both 200.
    run.bytewise(concat({frame(16'777'000, 0, 0), frame(200, 200, 0)}));
    ASSERT_EQ(run.target.points.size(), 3u);
    EXPECT_EQ(run.target.points[0].y, 36'000'000 / 416);
    EXPECT_EQ(run.target.points[1].y, 0);
}

TEST(FrameDecoder, AngleHasNoWrapCorrection) {
    DecodeRun run;
    // Phase after the period stamp gives a negative angle; far before it, more than 180.
    run.bytewise(concat({frame(0, 0, 0), frame(36000, 36500, 0), frame(72000, 0, 0)}));
    ASSERT_EQ(run.target.points.size(), 6u);
    // Raw angle: (36000 − 36500) × 18000 / 36000 = −250, and for the third frame (72000 − 0) ×
    // 18000 / 36000 = 36000; neither is brought back into range.
    EXPECT_EQ(run.target.points[1].y, -250);
    EXPECT_EQ(run.target.points[4].y, 36000);
}

// The corrected angle takes the stamp difference into [-2^23, 2^23): on both edges of that range,
// and for stamps either side of the wrap.
TEST(FrameDecoder, CorrectedAngleIsTheDifferenceWithinHalfTheCounter) {
    constexpr std::int32_t half = 1 << 23;
    struct Case {
        std::uint32_t period, phase;
        std::int32_t corrected;  // ticks
    };
    const Case cases[] = {
        {36000, 35500, 500},
        {half + 5000, 5001, half - 1},
        {half + 6000, 6000, -half},
        {7000, half + 7000, -half},
        {8000, half + 8001, half - 1},
        {kStampModulus - 9900, kStampModulus - 10900, 1000},
        {100, kStampModulus - 900, 1000},  // the phase before the wrap, the period after it
        {kStampModulus - 100, 400, -500},
    };
    FrameList frames;
    TFrameDecoder decoder;
    bool toggle = false;
    // The first frame only sets the reference, so each case's tick count is its period minus the
    // previous case's period modulo kStampModulus, as the check loop recomputes.
    decoder.feed(frame(0, 0, 0), toggle, frames);
    for (const Case& c : cases) decoder.feed(frame(c.period, c.phase, 0), toggle, frames);
    ASSERT_EQ(frames.seen.size(), std::size(cases));
    std::uint32_t previous = 0;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const Frame& f = frames.seen[k];
        const std::uint32_t d = (c.period + kStampModulus - previous) % kStampModulus;
        previous = c.period;
        EXPECT_EQ(correctedAngleDegrees(f), angle(c.corrected, d).degrees) << k;
        // angleWrapped is expected exactly when the corrected tick difference differs from the
        // plain signed difference of the stamps.
        EXPECT_EQ(angleWrapped(f), std::int32_t(c.period) - std::int32_t(c.phase) != c.corrected) << k;
    }
    // Case six has period 100 and phase 2^24 − 900, a raw difference of −16,776,216 ticks over
    // 10000 ticks since the previous period, so its uncorrected angle is about −301,972 degrees.
    EXPECT_LT(frames.seen[6].angle.degrees, -300'000);
}

TEST(FrameDecoder, FirstFrameOnlySetsTheReferenceAndPartialFrameIsNeverPlotted) {
    DecodeRun run;
    const Bytes two = concat({frame(1000, 0, 0), frame(2000, 0, 0)});
    // Every prefix shorter than the two frames, down to empty, must plot nothing: the first frame
    // never plots and the second counts only once its last byte arrives.
    for (std::size_t cut = 0; cut < two.size(); ++cut) {
        DecodeRun partial;
        partial.bytewise(Bytes(two.begin(), two.begin() + long(cut)));
        EXPECT_TRUE(partial.target.points.empty()) << "cut at " << cut;
    }
    run.bytewise(two);
    EXPECT_EQ(run.target.points.size(), 3u);
}

TEST(FrameDecoder, ZeroPeriodThrowsPlotsNothingAndDecodingCanGoOn) {
    DecodeRun run;
    run.bytewise(frame(5000, 0, 1));
    const Bytes repeat = frame(5000, 0, 2);
    // All but the last byte of a frame with the same period stamp, so the tick difference is zero
    // when the final byte lands.
    for (std::size_t i = 0; i + 1 < repeat.size(); ++i) run.decoder.step(repeat[i], run.toggle, run.target);
    try {
        run.decoder.step(repeat.back(), run.toggle, run.target);
        FAIL() << "no exception";
    } catch (const EZeroDivide& e) {
        EXPECT_STREQ(e.what(), "Floating point division by zero");
    }
    EXPECT_TRUE(run.target.points.empty());
    // After the throw the frame state is back at 0 and neither toggle nor sample index moved, and
    // the next full frame still plots three points.
    EXPECT_EQ(run.decoder.FrameState, 0);
    EXPECT_FALSE(run.toggle);
    EXPECT_EQ(run.decoder.SampleIndex, 0);
    run.bytewise(frame(6200, 0, 3));
    EXPECT_EQ(run.target.points.size(), 3u);
}

TEST(FrameDecoder, FeedReportsWhereAZeroPeriodFrameEnded) {
    TFrameDecoder decoder;
    bool toggle = false;
    RecordingTarget target;
    // One stray byte, a plotted frame (10 to 20), then a zero-period frame: feed stops after that
    // frame's last byte, at 1 + 3 × 9 = 28, never reaching the frame with stamp 30.
    const Bytes stream = concat({{0x00}, frame(10, 0, 0), frame(20, 0, 0), frame(20, 0, 0), frame(30, 0, 0)});
    const auto result = decoder.feed(stream, toggle, target);
    EXPECT_TRUE(result.zeroPeriod);
    EXPECT_EQ(result.consumed, 1u + 27u);
    EXPECT_EQ(target.points.size(), 3u);
}

// A stream cut into arbitrary deliveries decodes exactly as in one piece.
TEST(FrameDecoder, SplittingTheStreamAnywhereChangesNothing) {
    std::mt19937 rng(7);
    Bytes stream;
    std::uint32_t stamp = 16'700'000;
    for (int i = 0; i < 300; ++i) {
        // Steps of 20000 to 24999 ticks starting near the wrap never give a zero period, so every
        // piece's feed must run to its end.
        stamp = (stamp + 20000 + rng() % 5000) % (1u << 24);
        const Bytes f = frame(stamp, (stamp + rng() % 30000) % (1u << 24), std::uint8_t(rng()));
        stream.insert(stream.end(), f.begin(), f.end());
        if (rng() % 7 == 0) stream.push_back(std::uint8_t(rng()));  // stray byte
    }
    DecodeRun whole;
    whole.decoder.feed(stream, whole.toggle, whole.target);
    DecodeRun pieces;
    for (std::size_t pos = 0; pos < stream.size();) {
        // Pieces of 1 to 40 bytes, the last trimmed to what remains, so frames and sync pairs get
        // split at many positions.
        const std::size_t n = std::min<std::size_t>(1 + rng() % 40, stream.size() - pos);
        const auto r = pieces.decoder.feed(std::span(stream).subspan(pos, n), pieces.toggle, pieces.target);
        ASSERT_FALSE(r.zeroPeriod);
        pos += n;
    }
    EXPECT_EQ(pieces.target.points, whole.target.points);
    EXPECT_GT(whole.target.points.size(), 600u);
}

// Each frame as a value: the stamps as sent (every aux value, across the counter's wrap), the
// period, where its last byte sat in a stream with noise between frames, and whether noise came
// since the frame before, however the stream is cut into deliveries.
TEST(FrameDecoder, FramesCarryTheirStampsPeriodWhereTheyEndedAndTheNoiseBefore) {
    std::mt19937 random(3);
    Bytes stream;
    std::vector<std::uint64_t> ends;
    std::vector<bool> noisy;
    // Starting 300,000 ticks before the wrap, with steps of 7000 + aux ticks, the period stamps
    // cross 2^24 during the run.
    std::uint32_t stamp = kStampModulus - 300'000;
    for (int aux = 0; aux < 256; ++aux) {
        // Never a sync byte last, so the framing stays unambiguous. Noise before the first frame
        // and none before the second: the first frame, though not plotted, ends what noise says.
        const auto kind = aux == 0 ? 2 : aux == 1 ? 0 : random() % 4;
        if (kind == 1) stream.insert(stream.end(), 1 + random() % 2, std::uint8_t(random() % 0xFF));
        // The second byte is below 0xFF, so this FF cannot pair with anything into a sync.
        if (kind == 2) stream.insert(stream.end(), {0xFF, std::uint8_t(random() % 0xFF)});  // a broken pair
        noisy.push_back(kind == 1 || kind == 2);
        const auto bytes = encodeFrame(stamp, stamp - 1000 * std::uint32_t(aux), std::uint8_t(aux));
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        ends.push_back(stream.size());
        stamp = (stamp + 7000 + std::uint32_t(aux)) % kStampModulus;
    }
    // Frames 0 and 1 have fixed kinds, so only the random ones from index 2 are counted, to be
    // sure both cases occur often.
    ASSERT_GT(std::count(noisy.begin() + 2, noisy.end(), true), 100);
    ASSERT_GT(std::count(noisy.begin() + 2, noisy.end(), false), 50);

    // Feeds the stream in blocks of block bytes, with a forced break at cut when cut is nonzero,
    // into a fresh decoder whose toggle starts true.
    const auto decode = [&](std::size_t block, std::size_t cut) {
        FrameList frames;
        TFrameDecoder decoder;
        bool toggle = true;
        for (std::size_t at = 0; at < stream.size();) {
            // Example: block 100, cut 250 gives pieces 0–100, 100–200, 200–250, then 250–350 and
            // on; with cut 0 the third bound is always the stream size.
            const std::size_t end = std::min({at + block, stream.size(), at < cut ? cut : stream.size()});
            decoder.feed(std::span(stream).subspan(at, end - at), toggle, frames);
            at = end;
        }
        EXPECT_EQ(decoder.BytesTaken, stream.size());
        return frames.seen;
    };
    const std::vector<Frame> seen = decode(100, 0);  // blocks that split frames
    // 256 frames are encoded and the first is only the reference, so 255 come out, frame k
    // carrying the stamps of encoded frame k + 1.
    ASSERT_EQ(seen.size(), 255u);
    std::uint32_t expectedStamp = kStampModulus - 300'000;
    for (std::size_t k = 0; k < seen.size(); ++k) {
        const Frame& f = seen[k];
        const std::uint32_t previous = expectedStamp;
        expectedStamp = (expectedStamp + 7000 + std::uint32_t(k)) % kStampModulus;
        EXPECT_EQ(f.sample, std::int32_t(k));
        EXPECT_EQ(f.periodStamp, expectedStamp);
        EXPECT_EQ(f.phaseStamp, (expectedStamp - 1000 * std::uint32_t(k + 1)) % kStampModulus);
        EXPECT_EQ(f.periodTicks, (expectedStamp + kStampModulus - previous) % kStampModulus);
        EXPECT_EQ(f.aux, k + 1);
        // With the toggle starting true, the first emitted frame goes to the odd speed series.
        EXPECT_EQ(f.oddSpeedSeries, k % 2 == 0);
        // endOffset counts stream bytes up to and including that frame's last byte, and resynced
        // says whether noise came between it and the frame before.
        EXPECT_EQ(f.endOffset, ends[k + 1]);
        EXPECT_EQ(f.resynced, noisy[k + 1]) << k;
    }
    // Byte by byte, in one piece, and cut in two at every byte: the same frames, the same flags.
    std::vector<std::pair<std::size_t, std::size_t>> splits = {{1, 0}, {stream.size(), 0}};
    // With a block as large as the stream, each cut gives exactly two feeds, split at that byte.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) splits.emplace_back(stream.size(), cut);
    for (const auto& [block, cut] : splits) {
        const std::vector<Frame> again = decode(block, cut);
        ASSERT_EQ(again.size(), seen.size()) << block << " " << cut;
        for (std::size_t k = 0; k < seen.size(); ++k) {
            ASSERT_EQ(again[k].endOffset, seen[k].endOffset) << block << " " << cut;
            ASSERT_EQ(again[k].resynced, seen[k].resynced) << block << " " << cut << " frame " << k;
        }
    }
}
