/*
 * Picks round tick intervals for an axis and turns tick values into text. niceTickInterval rounds
 * span/ticks up to 1, 2 or 5 times a power of ten; timeTickInterval does the same below a second,
 * then steps through seconds, minutes, hours and days. The range setters store the interval before
 * the range, each emitting its own signal and changed(); m_time and m_clock, set by the time and
 * nice-tick setters, choose whether label() prints decimal seconds, h:mm:ss or the printf format.
 */
#include "ui/chart/value_axis.h"

#include <algorithm>
#include <cmath>

namespace darvelon::ui {

double niceTickInterval(double span, double smallest, int ticks) {
    const double raw = std::max(span / ticks, smallest);
    // Example: span 37 over 6 ticks gives raw 6.17 and magnitude 1; none of 1, 2 or 5 reaches it,
    // so 10.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * magnitude >= raw) return m * magnitude;
    return 10 * magnitude;
}

double timeTickInterval(double span, int ticks) {
    const double raw = span / ticks;
    if (raw <= 1) return niceTickInterval(span, 0, ticks);
    constexpr double kMinute = 60;
    constexpr double kHour = 3600;
    constexpr double kDay = 86400;
    for (const double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute,
                              15 * kMinute, 30 * kMinute, kHour, 2 * kHour, 3 * kHour, 6 * kHour, 12 * kHour, kDay})
        if (step >= raw) return step;
    // Past a day per tick, whole days picked the decimal way, never under one: a 30-day span gives
    // raw 5, so 5 days.
    return niceTickInterval(span / kDay, 1, ticks) * kDay;
}

QString clockText(double seconds) {
    // Rounds before choosing the sign, so -0.4 reads 0:00:00 while -61 reads -0:01:01.
    const auto whole = std::llround(std::abs(seconds));
    return QStringLiteral("%1%2:%3:%4")
        .arg(seconds < 0 && whole > 0 ? QStringLiteral("-") : QString())
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

ValueAxis::ValueAxis(QString format, QObject* parent) : QObject(parent), m_format(format.toLatin1()) {}

void ValueAxis::setFormat(QString format) {
    m_format = format.toLatin1();
    emit changed();
}

void ValueAxis::setRange(double lo, double hi) {
    if (lo == m_min && hi == m_max) return;
    m_min = lo;
    m_max = hi;
    emit rangeChanged(lo, hi);
    emit changed();
}

void ValueAxis::setTickInterval(double interval) {
    if (interval == m_interval) return;
    m_interval = interval;
    emit tickIntervalChanged(interval);
    emit changed();
}

void ValueAxis::setRangeWithNiceTicks(double lo, double hi, double smallest) {
    m_time = m_clock = false;
    if (hi > lo) setTickInterval(niceTickInterval(hi - lo, smallest));
    setRange(lo, hi);
}

void ValueAxis::setRangeWithTimeTicks(double lo, double hi) {
    m_time = true;
    if (hi > lo) setTickInterval(timeTickInterval(hi - lo));
    // Example: 0 to 300 s takes interval 60 and reads h:mm:ss; 0 to 50 s takes interval 10 but
    // stays below 60, so plain seconds.
    const bool clock = m_interval >= 1 && std::max(std::abs(lo), std::abs(hi)) >= 60;
    if (clock != m_clock) {
        m_clock = clock;
        emit changed();
    }
    setRange(lo, hi);
}

void ValueAxis::applyNiceNumbers() {
    m_time = m_clock = false;
    if (!(m_max > m_min)) return;
    const double step = niceTickInterval(m_max - m_min, 0);
    setTickInterval(step);
    // Example: 0.3 to 9.7 gives raw 1.57, step 2, and widens to 0 to 10.
    setRange(std::floor(m_min / step) * step, std::ceil(m_max / step) * step);
}

std::vector<double> ValueAxis::ticks() const {
    std::vector<double> ticks;
    if (!(m_max > m_min) || !(m_interval > 0)) return ticks;
    for (double k = std::ceil(m_min / m_interval); int(ticks.size()) < kMostTicks; ++k) {
        const double at = k * m_interval;
        if (at > m_max) break;
        ticks.push_back(at);
    }
    return ticks;
}

QString ValueAxis::label(double value) const {
    // No "-0" under the zero tick of a range that starts below it.
    if (value == 0) value = 0;
    if (m_clock) return clockText(value);
    if (m_time) {
        // As many decimals as the ticks need; the interval is 1, 2 or 5 times a power of ten.
        const int decimals = m_interval > 0 && m_interval < 1 ? int(std::ceil(-std::log10(m_interval) - 1e-9)) : 0;
        return QString::number(value, 'f', decimals);
    }
    return QString::asprintf(m_format.constData(), value);
}

void ValueAxis::setLabelsVisible(bool visible) {
    if (visible == m_labelsVisible) return;
    m_labelsVisible = visible;
    emit changed();
}

void ValueAxis::setTitle(QString title) {
    m_title = std::move(title);
    emit changed();
}

}  // namespace darvelon::ui
