// A log that changes under the chart: whatever happens to the file after it was read, the chart
// shows this log's frames or refuses the stretch, never another file's frames as this log's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "decoder/log_reader.h"
#include "plot/chart_model.h"
#include "recording/recorder.h"
#include "support/frames.h"

namespace darvelon::plot {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

struct Collected final : decoder::FrameSink {
    void frame(const decoder::Frame& f) override { seen.push_back(f); }
    std::vector<decoder::Frame> seen;
};

// A run of frames with random periods and phases: two runs never agree on a frame.
Bytes run(unsigned seed, std::size_t frames) {
    std::mt19937 random(seed);
    Bytes bytes;
    std::uint32_t stamp = random() % decoder::kStampModulus;
    for (std::size_t i = 0; i < frames; ++i) {
        stamp = (stamp + 5000 + random() % 30'000) % decoder::kStampModulus;
        const auto f = test::frame(stamp, random() % decoder::kStampModulus, std::uint8_t(random()));
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    return bytes;
}

Collected decoded(const Bytes& bytes) {
    Collected out;
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    decoder.feed(bytes, toggle, out);
    return out;
}

class LogChanges : public ::testing::Test {
protected:
    static constexpr std::size_t kStray = 1'100'000;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("darvelon-log-changes-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        path = dir / "a.dcc";
        original = run(1, 20'000);
        // A stretch of stray bytes longer than a block is read whole in one piece.
        original.insert(original.begin() + 9 * 7000, kStray, 0x11);
        test::writeFile(path, original);
        expected = decoded(original).seen;
    }
    void TearDown() override {
        model.clear();  // Windows removes no file that is still open
        fs::remove_all(dir);
    }

    // Opened as the window opens a replay: one pass, then read back through the same handle.
    void open() {
        decoder::LogReader log(path);
        FrameIndex index;
        decoder::TFrameDecoder decoder;
        bool toggle = false;
        index.reset(decoder, toggle, FrameIndex::Keep::IndexOnly);
        decoder::decodeLog(log, decoder, toggle, index);
        model.adoptFrames(std::move(index), std::make_unique<LogFileBytes>(log.takeFile()));
    }

    // Frames first..last read back are this log's, or the read says it could not.
    void expectOwnOrRefused(std::size_t first, std::size_t last, bool intact) {
        Collected got;
        EXPECT_EQ(model.forEachFrame(double(first), double(last), got), intact);
        for (const auto& f : got.seen) {
            const auto& own = expected[std::size_t(f.sample)];
            ASSERT_EQ(f.periodStamp, own.periodStamp) << f.sample;
            ASSERT_EQ(f.phaseStamp, own.phaseStamp) << f.sample;
        }
        if (intact) {
            EXPECT_EQ(got.seen.size(), last - first + 1);
        }
    }

    fs::path dir;
    fs::path path;
    Bytes original;
    std::vector<decoder::Frame> expected;
    ChartModel model;
};

TEST_F(LogChanges, RewrittenTruncatedOrZeroedStretchesAreRefusedEverywhere) {
    enum class Change { RewrittenInPlace, Truncated, ZeroFilled, OneByteBesideTheStrayStretch };
    for (const Change change :
         {Change::RewrittenInPlace, Change::Truncated, Change::ZeroFilled, Change::OneByteBesideTheStrayStretch}) {
        SCOPED_TRACE(int(change));
        test::writeFile(path, original);
        open();
        Bytes now = original;
        SeriesPoints drawn;
        if (change == Change::RewrittenInPlace) now = run(2, 20'000);
        if (change == Change::Truncated) now.resize(9 * 10'000 + kStray);
        if (change == Change::ZeroFilled) std::fill(now.begin() + 9 * 5000, now.begin() + 9 * 6000, 0);
        // An aux byte: the same frames at the same places, one value different.
        if (change == Change::OneByteBesideTheStrayStretch) now[9 * 7050 + kStray + 8] ^= 1;
        // The same file, not a new one under the name: what cp or a sync tool does.
        test::writeFile(path, now);

        // The frames whose blocks hold changed bytes, give or take a block.
        std::size_t changedFrom = 4999;
        std::size_t changedTo = expected.size() - 1;
        if (change == Change::RewrittenInPlace) changedFrom = 0;
        if (change == Change::Truncated) changedFrom = 9999;
        if (change == Change::ZeroFilled) changedTo = 6000;
        if (change == Change::OneByteBesideTheStrayStretch) {
            changedFrom = 6950;
            changedTo = 7100;
        }
        // Well before the change everything reads back; from it on nothing but this log's own.
        if (changedFrom > 300) expectOwnOrRefused(0, changedFrom - 300, true);
        if (change == Change::Truncated) {
            EXPECT_TRUE(model.lines(6900, 7100, 700, drawn).intact);
        }
        expectOwnOrRefused(changedFrom, changedTo, false);
        EXPECT_TRUE(model.logChanged());
        if (change == Change::ZeroFilled || change == Change::OneByteBesideTheStrayStretch) {
            expectOwnOrRefused(changedTo + 300, expected.size() - 1, true);
            // Against time, the frames after the refused stretch still sit at their own times.
            std::vector<std::uint64_t> ticks(expected.size());
            std::vector<double> times(expected.size());
            for (std::size_t i = 1; i < ticks.size(); ++i) {
                ticks[i] = ticks[i - 1] + expected[i].periodTicks;
                times[i] = double(ticks[i]) / decoder::kTicksPerSecond;
            }
            model.setXAxis(ChartModel::XAxis::Seconds);
            model.lines(times[changedTo - 200], times[changedTo + 300], 700, drawn);
            std::size_t placed = 0;
            for (const auto& p : drawn[decoder::kAngleSeries]) {
                if (p.y != p.y) continue;
                const auto at = std::lower_bound(times.begin(), times.end(), p.x);
                ASSERT_TRUE(at != times.end() && *at == p.x) << p.x;
                ASSERT_EQ(p.y, expected[std::size_t(at - times.begin())].angle.times100) << p.x;
                ++placed;
            }
            EXPECT_GT(placed, 100u);
            model.setXAxis(ChartModel::XAxis::Samples);
        }

        // A zoomed view of the stretch draws nothing of it, the overview still draws.
        const auto zoomed = model.lines(double(changedFrom) + 20, double(changedFrom) + 120, 700, drawn);
        EXPECT_FALSE(zoomed.intact);
        for (const auto& points : drawn)
            for (const auto& p : points)
                if (p.y == p.y && p.x >= changedFrom + 20 && p.x <= changedFrom + 120) ADD_FAILURE() << p.x;
        // Wide enough that the index's block extremes draw it.
        model.lines(0, double(expected.size() - 1), 100, drawn);
        EXPECT_GT(drawn[decoder::kAngleSeries].size(), 150u);
        bool changed = false;
        EXPECT_FALSE(model.frameNearest(double(changedFrom) + 50, &changed));
        EXPECT_TRUE(changed);
        EXPECT_FALSE(model.secondsAt(std::int64_t(changedFrom) + 50));
    }
}

TEST_F(LogChanges, AFileSwappedByRenameOrAppendedToStillReadsAsWhatWasOpened) {
#ifndef _WIN32  // Windows refuses to rename over a file that is open
    open();
    const fs::path other = dir / "b.dcc";
    test::writeFile(other, run(3, 20'000));
    fs::rename(other, path);  // the name now stands for another file; the open one is this log
    expectOwnOrRefused(0, expected.size() - 1, true);
    test::writeFile(path, original);
#endif
    open();
    std::ofstream(path, std::ios::binary | std::ios::app).write("\xFF\xFF\x01\x02\x03\x04\x05\x06\x07", 9);
    expectOwnOrRefused(0, expected.size() - 1, true);
    EXPECT_FALSE(model.logChanged());
}

// A recording checksums its blocks as it writes them; frames older than those kept decoded read
// back from its log, and a log truncated or overwritten meanwhile is refused there.
TEST_F(LogChanges, AGrowingRecordingReadsBackOnlyWhatItWrote) {
    const fs::path recorded = dir / "rec.dcc";
    auto file = recording::LogFile::create(recorded);
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    model.startFrames(decoder, toggle, std::make_unique<LogFileBytes>(file.reader()));
    recording::Recorder recorder(std::move(file), {"", ""}, decoder, toggle, model);
    const Bytes stream = test::concat({{0x17, 0xFF}, run(4, FrameIndex::kRecentFrames + 3000)});
    for (std::size_t at = 0; at < stream.size(); at += 4099)
        recorder.take(std::span(stream).subspan(at, std::min<std::size_t>(4099, stream.size() - at)));
    expected = decoded(stream).seen;
    ASSERT_EQ(model.frames(), expected.size());
    expectOwnOrRefused(0, expected.size() - 1, true);

    // Another program writes over the start of the log while the recording goes on.
    Bytes start = run(5, 100);
    std::fstream(recorded, std::ios::binary | std::ios::in | std::ios::out)
        .write(reinterpret_cast<const char*>(start.data()), std::streamsize(start.size()));
    expectOwnOrRefused(0, 200, false);
    expectOwnOrRefused(1000, 2000, true);
    fs::resize_file(recorded, 0);
    expectOwnOrRefused(1000, 2000, false);
    // The latest frames are kept decoded: the view of a growing recording stays.
    expectOwnOrRefused(expected.size() - 1000, expected.size() - 1, true);
}

// A replay during a recording: the recording's frames follow the replay's, decoded on from the
// state the replay left (mid-frame included), and read back from the recording's own log.
TEST_F(LogChanges, ARecordingGoingOnAfterAReplayReadsItsPartFromItsOwnLog) {
    // The replayed log ends in the middle of a frame; the live bytes complete it.
    Bytes replayed = run(6, 3000);
    const Bytes live = run(7, FrameIndex::kRecentFrames + 2000);
    replayed.insert(replayed.end(), live.begin(), live.begin() + 5);
    test::writeFile(path, replayed);
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    {
        decoder::LogReader log(path);
        FrameIndex index;
        index.reset(decoder, toggle, FrameIndex::Keep::IndexOnly);
        decoder::decodeLog(log, decoder, toggle, index);
        model.adoptFrames(std::move(index), std::make_unique<LogFileBytes>(log.takeFile()));
    }
    const fs::path recorded = dir / "rec.dcc";
    auto file = recording::LogFile::create(recorded);
    bool liveToggle = true;
    decoder.BytesTaken = 0;
    model.continueFrames(decoder, liveToggle, std::make_unique<LogFileBytes>(file.reader()));
    recording::Recorder recorder(std::move(file), {"", ""}, decoder, liveToggle, model);
    const Bytes rest(live.begin() + 5, live.end());
    for (std::size_t at = 0; at < rest.size(); at += 1000)
        recorder.take(std::span(rest).subspan(at, std::min<std::size_t>(1000, rest.size() - at)));

    // What a plain decoder makes of the two in sequence, the toggles apart.
    Collected plain;
    decoder::TFrameDecoder d;
    bool t = false;
    d.feed(std::span(replayed), t, plain);
    t = true;
    d.feed(rest, t, plain);
    ASSERT_EQ(model.frames(), plain.seen.size());
    Collected got;
    ASSERT_TRUE(model.forEachFrame(0, 1e12, got));
    ASSERT_EQ(got.seen.size(), plain.seen.size());
    for (std::size_t i = 0; i < got.seen.size(); ++i) {
        ASSERT_EQ(got.seen[i].sample, plain.seen[i].sample) << i;
        ASSERT_EQ(got.seen[i].periodStamp, plain.seen[i].periodStamp) << i;
        ASSERT_EQ(got.seen[i].oddSpeedSeries, plain.seen[i].oddSpeedSeries) << i;
    }
    // Time runs on across the seam: the sum of every period after the first frame.
    std::uint64_t ticks = 0;
    for (std::size_t i = 1; i < plain.seen.size(); ++i) ticks += plain.seen[i].periodTicks;
    EXPECT_EQ(model.secondsAt(plain.seen.back().sample), double(ticks) / decoder::kTicksPerSecond);
    EXPECT_FALSE(model.logChanged());
}

}  // namespace
}  // namespace darvelon::plot
