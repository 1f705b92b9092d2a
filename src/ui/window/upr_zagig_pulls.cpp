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
        auto frames = [this](int scope, double fromSample, decoder::FrameSink& sink) {
            const bool compared = scope == PullsWindow::kComparedLog;
            const plot::ChartModel* model = compared ? Chart1->reference() : &Chart1->model();
            if (!model) return PullsWindow::Read::NoLog;
            const auto [first, last] =
                scope == PullsWindow::kVisibleRange ? Chart1->visibleSamples() : model->sampleRange();
            const double from = std::ceil(std::max(first, fromSample));
            const bool intact = from > last || model->forEachFrame(from, std::floor(last), sink);
            return intact ? PullsWindow::Read::Done : PullsWindow::Read::Changed;
        };
        m_pullsWindow = new PullsWindow(
            frames, [this] { return Chart1->model().generation(); }, this);
        connect(Chart1, &MeasurementChart::refreshScheduled, m_pullsWindow, &PullsWindow::framesChanged);
        connect(Chart1->axisX(), &ValueAxis::rangeChanged, m_pullsWindow, &PullsWindow::viewChanged);
        connect(m_pullsWindow, &PullsWindow::pullChosen, this, &TfrmUprZagig::showPull);
        connect(m_pullsWindow, &PullsWindow::comparedPullChosen, this, &TfrmUprZagig::showComparedPull);
        connect(Chart1, &MeasurementChart::referenceChanged, m_pullsWindow, &PullsWindow::referenceChanged);
    }
    m_pullsWindow->show();
    m_pullsWindow->raise();
    m_pullsWindow->activateWindow();
}

void TfrmUprZagig::bringPullIntoView(double start, double end, int frames) {
    // A little room on each side: a few frames at least.
    const double margin = std::max(2.0 * (end - start) / frames, (end - start) * kPullViewMargin);
    Chart1->bringIntoView(start - margin, end + margin);
}

void TfrmUprZagig::showPull(std::int32_t startSample, std::int32_t endSample) {
    const auto start = Chart1->model().xOfSample(startSample);
    const auto end = Chart1->model().xOfSample(endSample);
    // A row of frames the chart no longer holds moves nothing; one whose log changed says so.
    if (!start || !end) return Chart1->noteReadBack(!Chart1->model().logChanged());
    bringPullIntoView(*start, *end, std::max(1, endSample - startSample));
    Chart1->tools().placeCursorAt(ChartCursors::Cursor::A, *start);
    Chart1->tools().placeCursorAt(ChartCursors::Cursor::B, *end);
}

void TfrmUprZagig::showComparedPull(std::int32_t startSample, std::int32_t endSample) {
    // Where the run behind is drawn: its own x moved by the alignment. The cursors stay with the
    // shown log, which they read.
    const plot::ChartModel* reference = Chart1->reference();
    if (!reference) return;
    const auto start = reference->xOfSample(startSample);
    const auto end = reference->xOfSample(endSample);
    if (!start || !end) return Chart1->noteReferenceReadBack(!reference->logChanged());
    bringPullIntoView(*start + Chart1->referenceOffset(), *end + Chart1->referenceOffset(),
                      std::max(1, endSample - startSample));
}

}  // namespace darvelon::ui
