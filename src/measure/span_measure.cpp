/*
 * Measures the chart between two samples: the time and speed differences of its two end frames,
 * and angle figures over every frame from the earlier to the later. measureSpan looks up both ends
 * through framePoint. It then streams the frames in sample order into AngleStatistics, which keeps
 * a running sum, minimum, maximum and counts that into() copies into the result.
 */
#include "measure/span_measure.h"

#include <algorithm>
#include <limits>

#include "decoder/corrected_angle.h"

namespace darvelon::measure {

namespace {

class AngleStatistics final : public decoder::FrameSink {
public:
    void frame(const decoder::Frame& f) override {
        const double degrees = decoder::correctedAngleDegrees(f);
        m_sum += degrees;
        m_min = std::min(m_min, degrees);
        m_max = std::max(m_max, degrees);
        ++m_frames;
        // A bool adds as 0 or 1, so a frame that is both resynced and wrapped counts once.
        m_doubtful += f.resynced || decoder::angleWrapped(f);
    }
    void into(SpanMeasurement& span) const {
        span.frames = m_frames;
        span.doubtful = m_doubtful;
        span.angleMean = m_frames ? m_sum / double(m_frames) : 0;
        span.angleMin = m_min;
        span.angleMax = m_max;
    }

private:
    double m_sum = 0;
    // Infinite starting extremes let the first frame set both; with no frames they stay infinite
    // in the result.
    double m_min = std::numeric_limits<double>::infinity();
    double m_max = -std::numeric_limits<double>::infinity();
    std::size_t m_frames = 0;
    std::size_t m_doubtful = 0;
};

}  // namespace

std::optional<FramePoint> framePoint(const plot::ChartModel& model, std::int64_t sample) {
    const auto seconds = model.secondsAt(sample);
    if (!seconds) return std::nullopt;
    const auto f = model.frameAt(sample);
    if (!f) return std::nullopt;
    return FramePoint{sample, *seconds, f->speedRpm};
}

std::optional<SpanMeasurement> measureSpan(const plot::ChartModel& model, std::int64_t a, std::int64_t b) {
    const auto pa = framePoint(model, a);
    const auto pb = framePoint(model, b);
    if (!pa || !pb) return std::nullopt;
    SpanMeasurement span;
    span.a = *pa;
    span.b = *pb;
    span.seconds = pb->seconds - pa->seconds;
    span.speedRpm = pb->speedRpm - pa->speedRpm;
    if (span.seconds != 0) span.rpmPerSecond = span.speedRpm / span.seconds;
    AngleStatistics angles;
    // A figure over frames some of which the log no longer holds would be wrong: none at all.
    if (!model.forEachFrame(double(std::min(a, b)), double(std::max(a, b)), angles)) return std::nullopt;
    angles.into(span);
    return span;
}

}  // namespace darvelon::measure
