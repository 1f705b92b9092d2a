#pragma once
// Pulls as CSV, one row per pull in log order, numbers in the shortest text that reads back as
// the same double.
#include <ostream>
#include <vector>

#include "pulls.h"

namespace darvelon::analysis {

inline constexpr const char* kPullsCsvHeader =
    "start_sample,end_sample,duration_s,speed_start_rpm,speed_end_rpm,rpm_per_s,angle_mean_deg\n";

// Header included.
void writePullsCsv(const std::vector<Pull>& pulls, std::ostream& out);

}  // namespace darvelon::analysis
