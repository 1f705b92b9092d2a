#pragma once
// The angle as the engine turned it. The counter wraps at 2^24, so a frame whose phase stamp was
// taken just before the wrap and its period stamp just after has a plain stamp difference some
// 2^24 ticks off, and the plotted angle (kept as the device's software always drew it) hundreds
// of thousands of degrees off. Every figure computed from angles takes the difference back into
// [-2^23, 2^23) ticks instead: half the counter either side is far beyond any real phase lag.
#include <cstdint>

#include "extended_math.h"
#include "frame.h"
#include "frame_format.h"

namespace darvelon::decoder {

inline constexpr std::int32_t kHalfStampModulus = std::int32_t{1} << 23;

// PeriodStamp - PhaseStamp as the decoder takes it for the plotted angle.
constexpr std::int32_t plainStampDifference(const Frame& f) {
    return static_cast<std::int32_t>(f.periodStamp) - static_cast<std::int32_t>(f.phaseStamp);
}

// True when the plotted angle is not the corrected one: the stamps lie half the counter or more
// apart.
constexpr bool angleWrapped(const Frame& f) {
    const std::int32_t diff = plainStampDifference(f);
    return diff < -kHalfStampModulus || diff >= kHalfStampModulus;
}

inline double correctedAngleDegrees(const Frame& f) {
    // A frame's own angle is the decoder's for the same difference, so ordinary frames give it
    // back to the bit without dividing again.
    if (!angleWrapped(f)) return f.angle.degrees;
    const std::int32_t diff = plainStampDifference(f);
    const auto modulus = static_cast<std::int32_t>(kStampModulus);
    return angle(diff < 0 ? diff + modulus : diff - modulus, f.periodTicks).degrees;
}

}  // namespace darvelon::decoder
