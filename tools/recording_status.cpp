/*
 * Records each decoded frame's speed, corrected angle and a running count as frames arrive through
 * frame(), then formats them with the caller's byte count, elapsed time and skipped zero periods
 * into one status line.
 */
#include "recording_status.h"

#include <cstdio>

#include "decoder/corrected_angle.h"

namespace darvelon::cli {

void RecordingStatus::frame(const decoder::Frame& f) {
    m_rpm = f.speedRpm;
    m_angleDeg = decoder::correctedAngleDegrees(f);
    ++m_frames;
}

std::string RecordingStatus::line(double elapsedSeconds, std::uint64_t bytes, std::uint64_t zeroPeriods) const {
    // Truncates toward zero, so 83.9 s prints as 00:01:23 (83/3600=0, 83/60%60=1, 83%60=23).
    const auto total = static_cast<long long>(elapsedSeconds);
    char text[192];
    std::snprintf(text, sizeof text, "%llu bytes  %llu frames  %.0f rpm  %.2f°  %02lld:%02lld:%02lld",
                  static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(m_frames), m_rpm, m_angleDeg,
                  total / 3600, total / 60 % 60, total % 60);
    std::string result = text;
    if (zeroPeriods > 0) result += "  " + std::to_string(zeroPeriods) + " zero periods skipped";
    return result;
}

}  // namespace darvelon::cli
