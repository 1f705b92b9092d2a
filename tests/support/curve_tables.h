#pragma once
// The curve table of a log file, built as darvelon-cli builds it, one counted directly, and tables
// compared bin by bin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/curve_table.h"
#include "decoder/log_reader.h"

namespace darvelon::test {

// The log file decoded as a replay decodes it, into `sink`.
inline void decodeFile(const std::filesystem::path& log, decoder::FrameSink& sink) {
    decoder::LogReader reader(log);
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    decoder::decodeLog(reader, decoder, toggle, sink);
}

inline std::vector<analysis::CurveBin> curveOfLog(const std::filesystem::path& log, double binRpm,
                                                  std::optional<analysis::TimeWindow> window = std::nullopt) {
    analysis::CurveTable table(binRpm, window);
    decodeFile(log, table);
    return table.bins();
}

// Whole speeds and angles in degrees, frame by frame, binned by a direct count: a bin width as an
// exact fraction num / den of rpm, so the bin of a whole speed is an integer division.
inline std::vector<analysis::CurveBin> directCurve(const std::vector<std::pair<std::int64_t, double>>& frames,
                                                   std::int64_t num, std::int64_t den) {
    std::map<std::int64_t, analysis::CurveBin> bins;
    for (const auto& [rpm, degrees] : frames) {
        const std::int64_t k = rpm * den / num;
        analysis::CurveBin& b = bins[k];
        if (b.frames == 0)
            b = {double(k * num) / double(den), double((k + 1) * num) / double(den), 0, 0, degrees, degrees};
        ++b.frames;
        b.meanDeg += degrees;  // the sum until the end
        b.minDeg = std::min(b.minDeg, degrees);
        b.maxDeg = std::max(b.maxDeg, degrees);
    }
    std::vector<analysis::CurveBin> out;
    for (auto& [k, b] : bins) {
        b.meanDeg /= double(b.frames);
        out.push_back(b);
    }
    return out;
}

inline std::uint64_t framesIn(const std::vector<analysis::CurveBin>& bins) {
    std::uint64_t n = 0;
    for (const auto& b : bins) n += b.frames;
    return n;
}

// Exact, but for the mean, which another summing order may round differently.
inline void expectSameBins(const std::vector<analysis::CurveBin>& got, const std::vector<analysis::CurveBin>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const analysis::CurveBin& g = got[i];
        const analysis::CurveBin& w = want[i];
        EXPECT_EQ(std::tie(g.fromRpm, g.toRpm, g.frames, g.minDeg, g.maxDeg),
                  std::tie(w.fromRpm, w.toRpm, w.frames, w.minDeg, w.maxDeg));
        EXPECT_NEAR(g.meanDeg, w.meanDeg, 1e-9 * std::max(1.0, std::abs(w.meanDeg))) << "from " << w.fromRpm;
    }
}

}  // namespace darvelon::test
