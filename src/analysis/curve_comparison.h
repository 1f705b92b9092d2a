#pragma once
// Two runs' curves side by side: every bin that either holds frames in, by rising speed. Both
// tables must have the same bin width, so a bin's edges are the same doubles in each.
#include <optional>
#include <vector>

#include "curve_table.h"

namespace darvelon::analysis {

struct ComparedBin {
    double fromRpm = 0;
    double toRpm = 0;
    std::optional<CurveBin> shown;  // absent where that run has no frames in the bin
    std::optional<CurveBin> reference;

    // The shown run's mean less the reference's, where both have frames.
    std::optional<double> diffMeanDeg() const {
        if (!shown || !reference) return std::nullopt;
        return shown->meanDeg - reference->meanDeg;
    }
};

std::vector<ComparedBin> compareCurves(const std::vector<CurveBin>& shown, const std::vector<CurveBin>& reference);

}  // namespace darvelon::analysis
