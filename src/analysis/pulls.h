#pragma once
// Pulls found in a run by themselves: from the last frame at or below a low speed to the first
// frame after it at or above a high one. Once a pull has ended, the next needs a frame at or below
// the low speed again, so one climb is one pull however it wavers above the high speed. Fed frame
// by frame as a FrameSink, in one pass over a log of any length; only the pulls are kept.
#include <cstdint>
#include <vector>

#include "decoder/frame.h"

namespace darvelon::analysis {

inline constexpr double kDefaultPullLowRpm = 3000;
inline constexpr double kDefaultPullHighRpm = 7000;

struct Pull {
    std::int32_t startSample = 0;  // the chart's x of its first and last frame
    std::int32_t endSample = 0;
    std::uint64_t ticks = 0;  // the periods of its frames after the first
    double speedStartRpm = 0;
    double speedEndRpm = 0;
    std::uint64_t frames = 0;
    double angleMeanDeg = 0;  // of the wrap-corrected angles, first frame to last

    double seconds() const;
    double rpmPerSecond() const { return (speedEndRpm - speedStartRpm) / seconds(); }
};

class PullFinder final : public decoder::FrameSink {
public:
    // Throws std::invalid_argument unless both speeds are finite and low < high.
    PullFinder(double lowRpm = kDefaultPullLowRpm, double highRpm = kDefaultPullHighRpm);

    void frame(const decoder::Frame& f) override;

    const std::vector<Pull>& pulls() const { return m_pulls; }
    double lowRpm() const { return m_low; }
    double highRpm() const { return m_high; }

private:
    double m_low;
    double m_high;
    bool m_armed = false;  // a frame at or below the low speed came since the last pull
    Pull m_current;        // from the latest such frame up to the frame before this one
    double m_angleSum = 0;
    std::vector<Pull> m_pulls;
};

}  // namespace darvelon::analysis
