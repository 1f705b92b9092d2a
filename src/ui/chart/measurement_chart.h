#pragma once
// The chart the decoder hands its frames to. The data live in a ChartModel; the chart widget
// only ever holds what the visible x range needs (a min/max envelope per pixel column, or the
// raw points once few are visible), drawn by one light item over the plot area. Redraws are
// coalesced behind a short timer, so live data at any rate costs at most ~30 redraws a second.
#include <QPixmap>
#include <QTimer>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "decoder/frame.h"
#include "decoder/frame_decoder.h"
#include "decoder/plot_target.h"
#include "plot/chart_model.h"
#include "ui/chart/plot_view.h"

class QLabel;
class QRubberBand;

namespace darvelon::ui {

class ChartTools;
class PlotLines;

class MeasurementChart : public PlotView, public decoder::FrameSink {
    Q_OBJECT
public:
    static constexpr int kRefreshIntervalMs = 100;
    static constexpr int kSlowestRefreshMs = 1000;
    static constexpr double kRedrawShareOfCore = 0.003;

    explicit MeasurementChart(QWidget* parent = nullptr);
    ~MeasurementChart() override;

    void frame(const decoder::Frame& f) override;
    void bytesDecoded(std::span<const std::uint8_t> bytes, std::uint64_t at) override;
    // Empties the chart: the frames belong to all four series at once.
    void clear(int index);
    // See plot::ChartModel: the frames that follow decode from `bytes`, or come built.
    void startFrames(const decoder::TFrameDecoder& decoder, bool toggle, std::unique_ptr<plot::ByteSource> bytes);
    void continueFrames(const decoder::TFrameDecoder& decoder, bool toggle, std::unique_ptr<plot::ByteSource> bytes);
    void adoptFrames(plot::FrameIndex index, std::unique_ptr<plot::ByteSource> bytes);
    // Whatever read the frames back says how it went: a change found is noted in the plot and,
    // once per set of frames, told through logChanged().
    void noteReadBack(bool intact);
    // Redraws at once instead of at the next tick (after a replay, or in tests).
    void refreshNow();
    // How many times the series were handed over: shows the coalescing at work.
    std::uint64_t refreshCount() const { return m_refreshCount; }

    const plot::ChartModel& model() const { return m_model; }
    // Cursors, time axis, scales, legend and live status: see chart_tools.h.
    ChartTools& tools() const { return *m_tools; }
    // The lines as drawn: their names, colours, whether shown, and the points.
    PlotLines& lines() const { return *m_lines; }
    const std::vector<plot::PlotPoint>& drawnPoints(int index) const;
    ValueAxis* axisX() const { return &chart()->axisX(); }
    ValueAxis* axisY() const { return &chart()->axisY(); }

    // The view: following the data (the whole log, growing with live data) or a range the
    // user chose by zooming or panning.
    bool following() const { return !m_userRange; }
    void setXRange(double x0, double x1);
    // As setXRange, as one step the user can take back.
    void bringIntoView(double x0, double x1);
    // factor < 1 zooms in; never narrower than a few frames, never wider than the data and a
    // margin on each side.
    void zoomAround(double factor, double anchorX);
    void panByPixels(double dx);
    // The value axis held where the user put it (Ctrl+wheel, a rubber band drawn with Ctrl)
    // instead of fitted; "Сбросить масштаб" lets it go.
    void setYRange(double y0, double y1);
    void zoomYAround(double factor, double anchorY);
    void resetView();
    // Every zoom, pan, rubber band and reset keeps the view it left; these step back through
    // them, latest first ("Предыдущий масштаб", Backspace).
    bool canStepBack() const { return !m_history.empty(); }
    void stepBack();

    // The bottom axis in seconds since the first frame instead of samples ("Ось X: время"). The
    // view and the views kept move with it, so the same frames stay in view.
    void setTimeAxis(bool on);
    bool timeAxis() const { return m_model.xAxis() == plot::ChartModel::XAxis::Seconds; }

    // A second log drawn faintly behind the shown one on the same axes, its x moved by an
    // offset; the readout, the cursors and the exports read the shown log alone.
    void setReference(plot::FrameIndex index, std::unique_ptr<plot::ByteSource> bytes);
    // Its frame at `referenceSample` under the shown log's at `shownSample`, on either axis;
    // until then the first frames of both share an x.
    void alignReference(std::int64_t shownSample, std::int64_t referenceSample);
    void clearReference();
    const plot::ChartModel* reference() const { return m_reference.get(); }
    // What the run behind is moved by along x.
    double referenceOffset() const { return m_referenceOffset; }
    // A read-back of the run behind found its log changed since it was read; told once.
    bool referenceLogChanged() const { return m_referenceChanged; }
    void noteReferenceReadBack(bool intact);
    PlotLines& referenceLines() const { return *m_referenceLines; }

    // The samples of the first and the last frame in view; the first after the last when none is.
    std::pair<double, double> visibleSamples() const;

    // "sample, speed, angle, aux" of the frame nearest to x; empty when there is none.
    QString readoutAt(double x) const;
    QString readoutText() const;
    // The chart as it stands, without the readout, which belongs to the mouse, not the data.
    QPixmap snapshot();

signals:
    // New data waits for the next redraw; at most once per redraw, however fast data comes.
    void refreshScheduled();
    void savePngRequested();
    void exportCsvRequested();
    void curveRequested();
    void pullsRequested();
    void compareRequested();
    // Another run came to be drawn behind the shown one, went, or was found changed on disk.
    void referenceChanged();
    void alignRequested();
    // A read-back found the log changed on disk since it was read; once per set of frames.
    void logChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    using Range = std::optional<std::pair<double, double>>;
    struct View {
        Range x;  // none: following the data
        Range y;  // none: fitted
        bool operator==(const View&) const = default;
    };
    static constexpr std::size_t kViewsKept = 100;
    // Keeps the view about to be left, unless it is the one kept last.
    void rememberView();
    void showView(const View& view);
    void scheduleRefresh();
    std::pair<double, double> clampedRange(double x0, double x1) const;
    void updateMargins();
    double valueAtPixel(double px) const;

    void mapLines();
    void placeReference();
    void newFramesShown();

    plot::ChartModel m_model;
    PlotLines* m_referenceLines;  // owned by the frame, under the shown log's lines
    PlotLines* m_lines;           // likewise
    std::unique_ptr<plot::ChartModel> m_reference;
    double m_referenceOffset = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> m_referenceAnchors;  // shown, behind
    bool m_referenceChanged = false;
    plot::SeriesPoints m_referencePoints;  // reused between redraws
    QLabel* m_readout;
    QRubberBand* m_rubberBand = nullptr;
    QTimer m_refreshTimer;
    Range m_userRange;
    Range m_userYRange;
    std::vector<View> m_history;
    // A run of notches on one axis is one step back.
    enum class WheelRun { None, Samples, Values };
    WheelRun m_wheelRun = WheelRun::None;
    std::chrono::steady_clock::time_point m_lastWheel;
    std::optional<QPointF> m_dragStart;
    bool m_dragRemembered = false;
    bool m_rubberBanding = false;
    bool m_rubberBandBoth = false;  // with Ctrl: over both axes
    std::uint64_t m_refreshCount = 0;
    std::uint64_t m_changeToldFor = ~std::uint64_t{0};  // the generation whose change was told
    bool m_refreshPending = false;
    bool m_refreshing = false;         // inside refreshNow(), which lays the plot out itself
    std::array<double, 2> m_lastXs{};  // of the latest two frames, against time, the later last
    double m_drawnMaxY = 0;
    double m_refreshSeconds = 0;          // the last refresh's own work
    double m_redrawSeconds = 0;           // and with the paint that followed it
    plot::SeriesPoints m_linePoints;      // reused between redraws
    std::unique_ptr<ChartTools> m_tools;  // gone before the frame it draws in
};

}  // namespace darvelon::ui
