#pragma once
// The chart's measuring tools: time on the bottom axis, cursors A and B, the left axis fitted to
// what is shown, lines shown or hidden, the legend, the live status and a view that follows only
// the last seconds. Reached from the chart's context menu and the keys A and B; everything is
// off, and the chart looks as it always did, until switched on, and nothing outlives the window.
// The chart owns this and calls its hooks; it reads data only through the chart's model.
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "plot/frame_decimate.h"
#include "ui/chart/chart_cursors.h"

class QMenu;

namespace darvelon::ui {

class DoubtfulMarks;
class LiveStatus;
class MeasurementChart;
class OverlayPanel;
class TimeAxisLabels;

class ChartTools : public QObject {
    Q_OBJECT
public:
    explicit ChartTools(MeasurementChart& chart);
    ~ChartTools() override;

    // Hooks of the chart: the x range it shows while following the data, the y range of the
    // left axis for the lines drawn, and the context menu's entries.
    std::pair<double, double> followedRange() const;
    std::pair<double, double> yRange(double maxY, const plot::ViewLines& view) const;
    void addExportActions(QMenu& menu);
    void addMenuActions(QMenu& menu, QPointF at);
    // Hooks of the window and the chart: the chart was emptied for a new replay or recording;
    // it holds only part of a log (an open cancelled); its log changed on disk since it was read.
    void dataCleared();
    void notePartial();
    void noteLogChanged();
    const OverlayPanel& notes() const { return *m_notes; }

    // Cursor `which` onto the frame under a point of the view; false when there is none.
    bool placeCursor(ChartCursors::Cursor which, QPointF at);
    // A click on a panel's title line folds or unfolds it; false when there is none there.
    bool foldAt(QPointF at);
    // Where the readout of `size` stands clear of the panels: the top right, or below them.
    QPointF readoutPlace(QSizeF size) const;
    // Cursor `which` onto the frame nearest to x, wherever the view is.
    bool placeCursorAt(ChartCursors::Cursor which, double x);
    const ChartCursors& cursors() const { return *m_cursors; }
    const OverlayPanel& cursorPanel() const { return *m_cursorPanel; }

    void setSecondsAxis(bool on);
    bool secondsAxis() const;
    // The chart against time; the seconds laid over the sample axis wait, as the axis says them.
    void setTimeAxis(bool on);
    // Hook of the chart: its axis went over to time or back.
    void axisChanged();
    const TimeAxisLabels& timeLabels() const { return *m_timeLabels; }
    void setFitY(bool on);
    bool fitY() const { return m_fitY; }
    void setLineShown(int series, bool shown);
    bool lineShown(int series) const;
    void setDoubtfulShown(bool shown);
    bool doubtfulShown() const;
    const DoubtfulMarks& doubtfulMarks() const { return *m_doubtful; }
    void setLegendShown(bool shown);
    const OverlayPanel& legend() const { return *m_legend; }
    // While following, only the last `seconds` of the data; empty: all of it.
    void setFollowSeconds(std::optional<double> seconds);
    std::optional<double> followSeconds() const { return m_followSeconds; }

    LiveStatus& liveStatus() { return *m_liveStatus; }
    const OverlayPanel& liveStatusPanel() const { return *m_statusPanel; }

signals:
    void exportVisibleCsvRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewChanged();
    void placePanels();
    // At the first of `places` (each worked out from the panel's size) clear of the panels placed
    // before it, folded if need be.
    using Place = std::function<QPointF(QSizeF)>;
    void placeClear(OverlayPanel& panel, const std::vector<Place>& places);
    QString viewState() const;
    double valueAtPixel(double px) const;

    MeasurementChart& m_chart;
    // Items owned by the chart's graphics scene.
    ChartCursors* m_cursors;
    TimeAxisLabels* m_timeLabels;
    OverlayPanel* m_legend;
    OverlayPanel* m_cursorPanel;
    OverlayPanel* m_statusPanel;
    OverlayPanel* m_notes;  // what the chart's data lacks, in its lower right corner
    DoubtfulMarks* m_doubtful;
    std::unique_ptr<LiveStatus> m_liveStatus;
    std::vector<QRectF> m_taken;          // the panels placed so far, in the plot's coordinates
    QSet<OverlayPanel*> m_foldedForRoom;  // folded by the placement, not by the user
    bool m_partial = false;
    bool m_logChanged = false;
    bool m_fitY = false;
    bool m_secondsAxis = false;
    bool m_legendShown = false;
    std::optional<double> m_followSeconds;
    std::optional<QPointF> m_mouse;  // in the view, while over it
};

}  // namespace darvelon::ui
