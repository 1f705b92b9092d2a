#include "measure/recent_range.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace darvelon::measure {

std::pair<double, double> recentRange(const plot::ChartModel& model, double seconds) {
    const auto whole = model.dataXRange();
    if (model.xAxis() == plot::ChartModel::XAxis::Seconds)
        return {std::max(whole.first, whole.second - seconds), whole.second};
    const auto last = model.frameNearest(whole.second);
    if (!last) return whole;
    // A time that no longer reads back from the log counts as recent: the view then shows more,
    // never less, than asked.
    const auto secondsOf = [&](double x) {
        const auto f = model.frameNearest(x);
        const auto s = f ? model.secondsAt(f->sample) : std::nullopt;
        return s ? *s : -std::numeric_limits<double>::infinity();
    };
    const double end = secondsOf(whole.second);
    if (!std::isfinite(end)) return whole;
    const double from = end - seconds;
    // Time grows with the sample, so the first frame at or after `from` splits the samples in two.
    double lo = std::floor(whole.first);
    double hi = double(last->sample);
    if (secondsOf(lo) >= from) return whole;
    while (hi - lo > 1) {
        const double mid = std::floor((lo + hi) / 2);
        (secondsOf(mid) >= from ? hi : lo) = mid;
    }
    const auto first = model.frameNearest(hi);
    return {first ? double(first->sample) : hi, whole.second};
}

}  // namespace darvelon::measure
