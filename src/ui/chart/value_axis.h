#pragma once
// One axis of a chart: its range, its ticks at round numbers and their labels. It draws nothing;
// PlotFrame lays it out and paints it. Ticks sit at whole multiples of the interval, so labels
// stay round numbers at any zoom.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <vector>

namespace darvelon::ui {

class ValueAxis : public QObject {
    Q_OBJECT
public:
    // More ticks than this are never laid out, whatever interval a caller set.
    static constexpr int kMostTicks = 100;

    // `format` is a printf conversion for one double ("%.0f", "%.4g").
    explicit ValueAxis(QString format, QObject* parent = nullptr);

    // How each label reads its value: a printf conversion for one double.
    void setFormat(QString format);

    double min() const { return m_min; }
    double max() const { return m_max; }
    void setRange(double lo, double hi);
    // 0 lays out no ticks.
    double tickInterval() const { return m_interval; }
    void setTickInterval(double interval);
    // The range with 1, 2 or 5 times a power of ten between ticks, about six of them, never
    // closer than `smallest`.
    void setRangeWithNiceTicks(double lo, double hi, double smallest);
    // Widens the range to whole ticks of such an interval, for an axis whose ends may move.
    void applyNiceNumbers();
    // Seconds: ticks at round times (see timeTickInterval()), labelled h:mm:ss once they fall
    // on whole seconds past the first minute, otherwise in seconds with the decimals they need.
    // Any other range setting returns to the printf labels.
    void setRangeWithTimeTicks(double lo, double hi);
    bool clockLabels() const { return m_clock; }

    std::vector<double> ticks() const;
    QString label(double value) const;
    // Hidden labels keep their room, so the plot does not move when another labelling is laid
    // over them.
    bool labelsVisible() const { return m_labelsVisible; }
    void setLabelsVisible(bool visible);
    const QString& title() const { return m_title; }
    void setTitle(QString title);

signals:
    void rangeChanged(double min, double max);
    void tickIntervalChanged(double interval);
    // Anything that changes how the axis looks: its range, ticks, labels or title.
    void changed();

private:
    QByteArray m_format;  // kept as printf takes it, not converted per label
    QString m_title;
    double m_min = 0;
    double m_max = 1;
    double m_interval = 0;
    bool m_labelsVisible = true;
    bool m_time = false;   // the range and its ticks are seconds
    bool m_clock = false;  // and read h:mm:ss
};

// 1, 2 or 5 times a power of ten, about `ticks` of them over `span`, never less than `smallest`.
double niceTickInterval(double span, double smallest, int ticks = 6);
// The same for seconds: below a second as above; then 1, 2, 5, 10, 15 or 30 s or min, 1, 2, 3,
// 6 or 12 h, and whole days.
double timeTickInterval(double span, int ticks = 6);
// "h:mm:ss" of whole seconds, "-" before a negative time.
QString clockText(double seconds);

}  // namespace darvelon::ui
