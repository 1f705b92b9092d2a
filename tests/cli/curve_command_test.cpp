// darvelon-cli curve as a user runs it: its output must be the table the analysis library builds
// from the same log, and its failures must read as decode's do.
#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <sstream>

#include "analysis/curve_csv.h"
#include "cli_process.h"
#include "decoder/extended_math.h"
#include "support/curve_tables.h"
#include "support/fuzzed_stream.h"

namespace darvelon::cli::testing {
namespace {

namespace fs = std::filesystem;

std::string tableOf(const fs::path& log, double binRpm, std::optional<analysis::TimeWindow> window) {
    std::ostringstream out;
    analysis::writeCurveCsv(test::curveOfLog(log, binRpm, window), out);
    return out.str();
}

std::string shortest(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

TEST(CurveCommand, PrintsTheLibrarysTableForAnyBinAndWindow) {
    ScratchDir dir;
    const fs::path log = dir / "fuzzed.dcc";
    const test::FuzzedStream stream = test::fuzzedStream(3, 20000);
    test::writeFile(log, stream.bytes);
    // Window edges on frames' times, written so they read back as those very times.
    const std::vector<double> seconds = stream.seconds();
    const double from = seconds[seconds.size() / 3];
    const double to = seconds[seconds.size() / 2];
    const double inf = std::numeric_limits<double>::infinity();

    struct Case {
        std::vector<std::string> options;
        double binRpm;
        std::optional<analysis::TimeWindow> window;
    };
    const Case cases[] = {
        {{}, 100, std::nullopt},
        {{"--bin", "2.5"}, 2.5, std::nullopt},
        {{"--bin", "7", "--from", shortest(from), "--to", shortest(to)}, 7, analysis::TimeWindow{from, to}},
        {{"--from", shortest(from)}, 100, analysis::TimeWindow{from, inf}},
        {{"--to", shortest(to)}, 100, analysis::TimeWindow{0, to}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"curve", log.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Finished run = runCli(args, dir.path(), dir.path(), "curve");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string expected = tableOf(log, c.binRpm, c.window);
        EXPECT_GT(expected.size(), std::string(analysis::kCurveCsvHeader).size() + 100);
        EXPECT_EQ(run.out, expected) << ::testing::PrintToString(c.options);
    }
}

// Frames whose stamps straddle the counter's wrap, either way round, count at the angle of the
// lag they were built with, as a direct count on the lags and periods gives it.
TEST(CurveCommand, StampsStraddlingTheWrapCountAtTheLagTheyWereBuiltWith) {
    ScratchDir dir;
    std::mt19937 random(11);
    constexpr auto kWrap = std::int64_t{decoder::kStampModulus};
    std::int64_t stamp = kWrap - 5000;
    test::Bytes bytes = test::frame(std::uint32_t(stamp), 0, 0);
    std::vector<std::pair<std::int64_t, double>> frames;  // whole rpm, degrees
    int straddling = 0;
    for (int i = 0; i < 30000; ++i) {
        std::int64_t d = 0;
        do d = 3000 + random() % 40000;
        while (36'000'000 % d == 0);  // a whole quotient may come out one below
        const std::int64_t previous = stamp;
        stamp = (stamp + d) % kWrap;
        std::int64_t lag = std::int64_t(random() % std::uint32_t(d + d / 4)) - d / 4;
        if (stamp < previous) lag = stamp + 1 + random() % 1000;             // the phase before the wrap
        if (stamp > kWrap - 2000) lag = stamp - kWrap - 1 - random() % 500;  // the phase after it
        const std::int64_t phase = ((stamp - lag) % kWrap + kWrap) % kWrap;
        straddling += stamp - phase != lag;
        const test::Bytes f = test::frame(std::uint32_t(stamp), std::uint32_t(phase), std::uint8_t(i));
        bytes.insert(bytes.end(), f.begin(), f.end());
        frames.emplace_back(36'000'000 / d, decoder::angle(std::int32_t(lag), std::uint32_t(d)).degrees);
    }
    ASSERT_GT(straddling, 30);
    test::writeFile(dir / "straddling.dcc", bytes);
    std::ostringstream table;
    analysis::writeCurveCsv(test::directCurve(frames, 100, 1), table);

    const Finished run = runCli({"curve", (dir / "straddling.dcc").string()}, dir.path(), dir.path(), "curve");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, table.str());
}

// A zero period stops the table where decode stops its rows, with decode's message; a log that
// cannot be read gives nothing at all.
TEST(CurveCommand, FailsAsDecodeDoes) {
    ScratchDir dir;
    const test::Bytes clean = test::fuzzedStream(4, 3000).bytes;
    const test::Bytes repeated(clean.end() - 9, clean.end());  // the last frame sent twice
    const fs::path before = dir / "before.dcc";
    const fs::path faulty = dir / "faulty.dcc";
    test::writeFile(before, clean);
    test::writeFile(faulty, test::concat({clean, repeated, test::steadyFrames(50)}));
    const Finished curve = runCli({"curve", faulty.string()}, dir.path(), dir.path(), "curve");
    const Finished decode = runCli({"decode", faulty.string()}, dir.path(), dir.path(), "decode");
    EXPECT_EQ(curve.status, 1);
    EXPECT_EQ(decode.status, 1);
    EXPECT_EQ(curve.err, decode.err);
    EXPECT_NE(curve.err.find("at byte offset " + std::to_string(clean.size() + 8)), std::string::npos) << curve.err;
    EXPECT_EQ(curve.out, tableOf(before, 100, std::nullopt));

    for (const fs::path& log : {dir / "missing.dcc", dir.path()}) {
        const Finished run = runCli({"curve", log.string()}, dir.path(), dir.path(), "unreadable");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(log.string()), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace darvelon::cli::testing
