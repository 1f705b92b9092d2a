// The curve window, fed from the chart's frames: the whole log, or the range the chart shows.
#include <algorithm>
#include <cmath>

#include "analysis/curve_table.h"
#include "ui/chart/measurement_chart.h"
#include "ui/curve/curve_window.h"
#include "ui/window/upr_zagig.h"

namespace darvelon::ui {

void TfrmUprZagig::showCurveWindow() {
    if (!m_curveWindow) {
        auto frames = [this](bool visibleOnly, double fromSample) {
            const plot::ChartModel& model = Chart1->model();
            const auto [first, last] = visibleOnly ? Chart1->visibleSamples() : model.sampleRange();
            const double lo = std::ceil(std::max(first, fromSample));
            const double hi = std::floor(last);
            CurveWindow::Frames frames;
            frames.generation = model.generation();
            frames.count = hi >= lo ? std::uint64_t(std::min(hi - lo + 1, double(model.frames()))) : 0;
            frames.read = [&model, lo, hi, generation = frames.generation](decoder::FrameSink& sink,
                                                                           std::stop_token stop) {
                // In pieces, each under the model's read lock, so a recording going on meanwhile
                // waits a few milliseconds at most.
                constexpr double kPiece = 65536;
                for (double a = lo; a <= hi; a += kPiece) {
                    if (stop.stop_requested()) return CurveWindow::Read::Stopped;
                    const auto lock = model.readLock();
                    if (model.generation() != generation) return CurveWindow::Read::Stopped;
                    if (!model.forEachFrame(a, std::min(hi, a + kPiece - 1), sink)) return CurveWindow::Read::Refused;
                }
                return CurveWindow::Read::Done;
            };
            return frames;
        };
        m_curveWindow = new CurveWindow(frames, *m_dialogs, this);
        // The chart announces new data once per redraw, so the curve hears of it at that pace
        // at most, and rebuilds on its own slower clock.
        connect(Chart1, &MeasurementChart::refreshScheduled, m_curveWindow, &CurveWindow::framesChanged);
        connect(Chart1->axisX(), &ValueAxis::rangeChanged, m_curveWindow, &CurveWindow::viewChanged);
        // The run compared, whole, whatever the scope: its frames are read back from its own log.
        m_curveWindow->setReferenceSource([this](double binRpm) -> std::optional<std::vector<analysis::CurveBin>> {
            const plot::ChartModel* reference = Chart1->reference();
            if (!reference) return std::nullopt;
            analysis::CurveTable table(binRpm);
            const auto [first, last] = reference->sampleRange();
            if (!reference->forEachFrame(first, last, table)) return std::nullopt;
            return table.bins();
        });
        connect(Chart1, &MeasurementChart::referenceChanged, m_curveWindow, &CurveWindow::referenceChanged);
    }
    m_curveWindow->show();
    m_curveWindow->raise();
    m_curveWindow->activateWindow();
}

}  // namespace darvelon::ui
