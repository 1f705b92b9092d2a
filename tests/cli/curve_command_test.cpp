// darvelon-cli curve and pulls as a user runs them: their output must be the table the analysis
// library builds from the same log, or what a direct computation on decode's rows gives, and
// their failures must read as decode's do.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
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

// decode's rows of a log, each with its wrap-corrected angle worked out from the row alone.
struct Row {
    std::int64_t sample = 0;
    std::int64_t ticks = 0;
    double rpm = 0;
    double degrees = 0;
    double seconds = 0;  // since the first row: the sum of the periods after it
};

std::vector<Row> decodedRows(const fs::path& log, const ScratchDir& dir) {
    const Finished run = runCli({"decode", log.string()}, dir.path(), dir.path(), "decode");
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::string line;
    std::getline(in, line);
    std::vector<Row> rows;
    std::int64_t ticksSoFar = 0;
    while (std::getline(in, line)) {
        Row r;
        char comma;
        std::istringstream(line) >> r.sample >> comma >> r.ticks >> comma >> r.rpm >> comma >> r.degrees;
        // The stamps' difference, back from the plain angle; more than half the counter apart
        // means the wrap came between them.
        const auto diff = std::llround(r.degrees * double(r.ticks) / 180);
        constexpr std::int64_t kWrap = decoder::kStampModulus;
        if (diff >= kWrap / 2 || diff < -kWrap / 2)
            r.degrees = double(diff >= 0 ? diff - kWrap : diff + kWrap) * 180 / double(r.ticks);
        if (!rows.empty()) ticksSoFar += r.ticks;
        r.seconds = double(ticksSoFar) / decoder::kTicksPerSecond;
        rows.push_back(r);
    }
    return rows;
}

std::vector<std::vector<std::string>> csvFields(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string>& fields = rows.emplace_back();
        std::string field;
        std::istringstream cells(line);
        while (std::getline(cells, field, ',')) fields.push_back(field);
        if (!line.empty() && line.back() == ',') fields.emplace_back();
    }
    return rows;
}

fs::path simulatedLog(const ScratchDir& dir, const std::string& name, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"simulate", "--output", (dir / name).string()};
    args.insert(args.end(), options.begin(), options.end());
    const Finished run = runCli(args, dir.path(), dir.path(), "simulate");
    EXPECT_EQ(run.status, 0) << run.err;
    return dir / name;
}

// Each pull found from its end: a frame at or above the high speed with a frame at or below the
// low one since the previous pull's end; the pull starts at the latest such frame.
TEST(PullsCommand, PullsAreWhatADirectSearchOfDecodesRowsFinds) {
    ScratchDir dir;
    struct Case {
        std::vector<std::string> simulate;
        double low, high;
    };
    const Case cases[] = {
        {{"--seconds", "300", "--seed", "5"}, 3000, 7000},
        {{"--seconds", "200", "--seed", "6", "--glitch", "garbage"}, 3000, 7000},
        {{"--seconds", "300", "--seed", "7", "--profile", "race"}, 4000, 6500},
    };
    int caseNumber = 0;
    for (const Case& c : cases) {
        const fs::path log = simulatedLog(dir, "run" + std::to_string(caseNumber++) + ".dcc", c.simulate);
        const std::vector<Row> rows = decodedRows(log, dir);
        std::vector<std::string> expected;
        std::size_t previousEnd = 0;
        bool any = false;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].rpm < c.high) continue;
            std::size_t start = i;
            while (start > previousEnd && rows[start].rpm > c.low) --start;
            if (rows[start].rpm > c.low || (any && start == previousEnd)) continue;
            std::int64_t ticks = 0;
            double sum = 0;
            for (std::size_t k = start; k <= i; ++k) {
                if (k > start) ticks += rows[k].ticks;
                sum += rows[k].degrees;
            }
            const double seconds = double(ticks) / decoder::kTicksPerSecond;
            expected.push_back(std::to_string(rows[start].sample) + "," + std::to_string(rows[i].sample) + "," +
                               shortest(seconds) + "," + shortest(rows[start].rpm) + "," + shortest(rows[i].rpm) + "," +
                               shortest((rows[i].rpm - rows[start].rpm) / seconds) + "," +
                               shortest(sum / double(i - start + 1)));
            previousEnd = i;
            any = true;
        }
        ASSERT_GE(expected.size(), 3u) << ::testing::PrintToString(c.simulate);
        std::vector<std::string> options = {"pulls", log.string()};
        if (c.low != 3000) options.insert(options.end(), {"--low", shortest(c.low), "--high", shortest(c.high)});
        const Finished run = runCli(options, dir.path(), dir.path(), "pulls");
        EXPECT_EQ(run.status, 0) << run.err;
        const auto got = csvFields(run.out);
        ASSERT_EQ(got.size(), expected.size() + 1) << run.out;
        EXPECT_EQ(got[0].size(), 7u);
        for (std::size_t p = 0; p < expected.size(); ++p) {
            const auto want = csvFields(expected[p])[0];
            // All but the angle's mean to the bit; that one from angles worked out afresh.
            for (std::size_t f = 0; f < 6; ++f) EXPECT_EQ(got[p + 1][f], want[f]) << "pull " << p;
            EXPECT_NEAR(std::stod(got[p + 1][6]), std::stod(want[6]), 1e-9) << "pull " << p;
        }
    }
    const Finished reversed = runCli({"pulls", (dir / "run0.dcc").string(), "--low", "7000", "--high", "3000"},
                                     dir.path(), dir.path(), "reversed");
    EXPECT_GE(reversed.status, 100);
    EXPECT_EQ(reversed.out, "");
}

// Bins of both runs by a direct count on decode's whole speeds; a bin one run lacks has that
// run's fields empty.
TEST(CurveCommand, AgainstAReferenceEveryBinOfEitherRunMatchesADirectCount) {
    ScratchDir dir;
    // Idle and sweeps against speeds all over: bins of either alone, and of both.
    const fs::path shown = simulatedLog(dir, "shown.dcc", {"--seconds", "240", "--seed", "8"});
    const fs::path reference = dir / "ref.dcc";
    test::writeFile(reference, test::fuzzedStream(9, 1500).bytes);
    const std::vector<Row> shownRows = decodedRows(shown, dir);
    const std::vector<Row> referenceRows = decodedRows(reference, dir);

    for (const auto& [from, to] : {std::pair{0.0, 1e9}, std::pair{30.0, 200.0}}) {
        struct Sums {
            std::int64_t frames = 0;
            double sum = 0, min = 1e300, max = -1e300;
        };
        std::map<std::int64_t, std::pair<Sums, Sums>> bins;
        for (int side = 0; side < 2; ++side) {
            for (const Row& r : side == 0 ? shownRows : referenceRows) {
                if (r.seconds < from || r.seconds > to) continue;
                auto& [shownSums, refSums] = bins[std::int64_t(r.rpm) / 25];
                Sums& sums = side == 0 ? shownSums : refSums;
                ++sums.frames;
                sums.sum += r.degrees;
                sums.min = std::min(sums.min, r.degrees);
                sums.max = std::max(sums.max, r.degrees);
            }
        }
        std::vector<std::string> args = {"curve", shown.string(), "--against", reference.string(), "--bin", "25"};
        if (from > 0) args.insert(args.end(), {"--from", shortest(from), "--to", shortest(to)});
        const Finished run = runCli(args, dir.path(), dir.path(), "against");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const auto got = csvFields(run.out);
        ASSERT_EQ(got.size(), bins.size() + 1) << run.out;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), analysis::kComparedCurveCsvHeader);
        int shownOnly = 0, referenceOnly = 0, both = 0;
        std::size_t line = 1;
        for (const auto& [bin, sides] : bins) {
            const auto& row = got[line++];
            ASSERT_EQ(row.size(), 9u) << run.out;
            EXPECT_EQ(row[0], shortest(double(bin * 25)));
            const auto& [s, r] = sides;
            shownOnly += r.frames == 0;
            referenceOnly += s.frames == 0;
            both += s.frames && r.frames;
            EXPECT_EQ(row[2], s.frames ? std::to_string(s.frames) : "");
            EXPECT_EQ(row[6], r.frames ? std::to_string(r.frames) : "");
            if (s.frames) {
                EXPECT_NEAR(std::stod(row[3]), s.sum / double(s.frames), 1e-9);
                EXPECT_EQ(std::stod(row[4]), s.min);
                EXPECT_EQ(std::stod(row[5]), s.max);
            } else {
                EXPECT_EQ(row[3] + row[4] + row[5], "");
            }
            if (r.frames) EXPECT_NEAR(std::stod(row[7]), r.sum / double(r.frames), 1e-9);
            else EXPECT_EQ(row[7], "");
            if (s.frames && r.frames)
                EXPECT_NEAR(std::stod(row[8]), s.sum / double(s.frames) - r.sum / double(r.frames), 1e-9);
            else EXPECT_EQ(row[8], "");
        }
        EXPECT_GT(both, 0);
        if (from == 0) {
            EXPECT_GT(shownOnly, 0);
            EXPECT_GT(referenceOnly, 0);
        }
    }

    // Without --against, the table is the plain one; a reference that stops at a zero period or
    // cannot be read fails the comparison as decode would, naming it.
    const Finished plain = runCli({"curve", shown.string()}, dir.path(), dir.path(), "plain");
    EXPECT_EQ(plain.out, tableOf(shown, 100, std::nullopt));
    const test::Bytes clean = test::fuzzedStream(4, 3000).bytes;
    test::writeFile(dir / "faulty.dcc", test::concat({clean, test::Bytes(clean.end() - 9, clean.end())}));
    const Finished faulty =
        runCli({"curve", shown.string(), "--against", (dir / "faulty.dcc").string()}, dir.path(), dir.path(), "faulty");
    EXPECT_EQ(faulty.status, 1);
    EXPECT_NE(faulty.err.find("at byte offset " + std::to_string(clean.size() + 8) + " of the reference log"),
              std::string::npos)
        << faulty.err;
    const Finished missing =
        runCli({"curve", shown.string(), "--against", (dir / "missing.dcc").string()}, dir.path(), dir.path(), "gone");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("missing.dcc"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace darvelon::cli::testing
