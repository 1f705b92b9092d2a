/*
 * Merges two curve tables, each ordered by rising fromRpm, into one list of compared bins in a
 * single pass, like a sorted merge.
 */
#include "curve_comparison.h"

#include <algorithm>

namespace darvelon::analysis {

std::vector<ComparedBin> compareCurves(const std::vector<CurveBin>& shown, const std::vector<CurveBin>& reference) {
    std::vector<ComparedBin> out;
    out.reserve(std::max(shown.size(), reference.size()));
    auto s = shown.begin();
    auto r = reference.begin();
    while (s != shown.end() || r != reference.end()) {
        // Equal lower edges take both, so shown 1000,1100 against reference 1100,1200 gives rows
        // 1000 (shown only), 1100 (both), 1200 (reference only).
        const bool takeShown = s != shown.end() && (r == reference.end() || s->fromRpm <= r->fromRpm);
        const bool takeReference = r != reference.end() && (s == shown.end() || r->fromRpm <= s->fromRpm);
        const CurveBin& edges = takeShown ? *s : *r;
        ComparedBin& bin = out.emplace_back(ComparedBin{edges.fromRpm, edges.toRpm, std::nullopt, std::nullopt});
        if (takeShown) bin.shown = *s++;
        if (takeReference) bin.reference = *r++;
    }
    return out;
}

}  // namespace darvelon::analysis
