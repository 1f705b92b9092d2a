/*
 * Finds pulls in one pass: a frame at or below the low speed arms and restarts the current pull,
 * later frames add their periods and corrected angles, and the first frame at or above the high
 * speed closes it into the list and disarms.
 */
#include "pulls.h"

#include <cmath>
#include <stdexcept>

#include "decoder/corrected_angle.h"
#include "decoder/frame_format.h"

namespace darvelon::analysis {

double Pull::seconds() const { return double(ticks) / decoder::kTicksPerSecond; }

PullFinder::PullFinder(double lowRpm, double highRpm) : m_low(lowRpm), m_high(highRpm) {
    if (!std::isfinite(lowRpm) || !std::isfinite(highRpm) || !(lowRpm < highRpm))
        throw std::invalid_argument("The low speed must be below the high one, both finite");
}

void PullFinder::frame(const decoder::Frame& f) {
    const double degrees = decoder::correctedAngleDegrees(f);
    if (f.speedRpm <= m_low) {
        // A later frame at or below the low speed moves the start: the pull is the climb alone.
        m_armed = true;
        m_current = Pull{f.sample, f.sample, 0, f.speedRpm, f.speedRpm, 1, 0};
        m_angleSum = degrees;
        return;
    }
    if (!m_armed) return;
    m_current.ticks += f.periodTicks;
    m_angleSum += degrees;
    // The starting frame already counts as one and seeded the angle sum, so the mean spans first
    // frame to last while ticks leave its period out.
    ++m_current.frames;
    if (f.speedRpm >= m_high) {
        m_current.endSample = f.sample;
        m_current.speedEndRpm = f.speedRpm;
        m_current.angleMeanDeg = m_angleSum / double(m_current.frames);
        m_pulls.push_back(m_current);
        m_armed = false;
    }
}

}  // namespace darvelon::analysis
