#include "ui/chart/value_axis.h"

#include <algorithm>
#include <cmath>

namespace darvelon::ui {

double niceTickInterval(double span, double smallest, int ticks) {
    const double raw = std::max(span / ticks, smallest);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * magnitude >= raw) return m * magnitude;
    return 10 * magnitude;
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
    if (hi > lo) setTickInterval(niceTickInterval(hi - lo, smallest));
    setRange(lo, hi);
}

void ValueAxis::applyNiceNumbers() {
    if (!(m_max > m_min)) return;
    const double step = niceTickInterval(m_max - m_min, 0);
    setTickInterval(step);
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
