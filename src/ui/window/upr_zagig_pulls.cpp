// The pulls window, fed from the chart's frames: the whole log, or the range the chart shows.
#include <algorithm>
#include <cmath>

#include "ui/chart/chart_tools.h"
#include "ui/chart/measurement_chart.h"
#include "ui/pulls/pulls_window.h"
#include "ui/window/upr_zagig.h"

namespace darvelon::ui {

namespace {

// Room beside a pull brought into view, in parts of its length.
constexpr double kPullViewMargin = 0.1;

}  // namespace

void TfrmUprZagig::showPullsWindow() {
    if (!m_pullsWindow) {
        auto frames = [this](bool visibleOnly, double fromSample, decoder::FrameSink& sink) {
            const plot::ChartModel& model = Chart1->model();
            const auto [first, last] = visibleOnly ? Chart1->visibleSamples() : model.sampleRange();
            const double from = std::ceil(std::max(first, fromSample));
            return from > last || model.forEachFrame(from, std::floor(last), sink);
        };
        m_pullsWindow = new PullsWindow(
            frames, [this] { return Chart1->model().generation(); }, this);
        connect(Chart1, &MeasurementChart::refreshScheduled, m_pullsWindow, &PullsWindow::framesChanged);
        connect(Chart1->axisX(), &ValueAxis::rangeChanged, m_pullsWindow, &PullsWindow::viewChanged);
        connect(m_pullsWindow, &PullsWindow::pullChosen, this, &TfrmUprZagig::showPull);
    }
    m_pullsWindow->show();
    m_pullsWindow->raise();
    m_pullsWindow->activateWindow();
}

void TfrmUprZagig::showPull(std::int32_t startSample, std::int32_t endSample) {
    const auto start = Chart1->model().xOfSample(startSample);
    const auto end = Chart1->model().xOfSample(endSample);
    // A row of frames the chart no longer holds moves nothing; one whose log changed says so.
    if (!start || !end) return Chart1->noteReadBack(!Chart1->model().logChanged());
    // A little room on each side: a few frames at least.
    const double frames = std::max(1, endSample - startSample);
    const double margin = std::max(2.0 * (*end - *start) / frames, (*end - *start) * kPullViewMargin);
    Chart1->bringIntoView(*start - margin, *end + margin);
    Chart1->tools().placeCursorAt(ChartCursors::Cursor::A, *start);
    Chart1->tools().placeCursorAt(ChartCursors::Cursor::B, *end);
}

}  // namespace darvelon::ui
