#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <array>
#include <cmath>
#include <limits>

#include "decoder/frame_decoder.h"
#include "decoder/plot_target.h"
#include "support/frames.h"
#include "support/series_points.h"
#include "ui/chart/measurement_chart.h"

using namespace darvelon;
using namespace darvelon::test;
using ui::MeasurementChart;

namespace {

class Chart : public ::testing::Test {
protected:
    void SetUp() override {
        chart.resize(761, 465);
        chart.show();
        chart.refreshNow();
    }
    // `frames` more plotted frames, 7200 ticks apart (5000 rpm), the angle x 100 at 2500 unless
    // `angle100` says otherwise for a frame, through the decoder as the window feeds it.
    template <typename Angle>
    void feed(std::int32_t frames, Angle angle100) {
        Bytes bytes;
        const std::int32_t encoded = frames + (m_sent == 0);  // the first only sets the reference
        for (std::int32_t k = 0; k < encoded; ++k, ++m_sent) {
            const auto stamp = std::uint32_t((m_sent * 7200) % decoder::kStampModulus);
            const auto lag = std::int64_t(std::llround(angle100(m_sent - 1) / 18000.0 * 7200));
            const auto f =
                frame(stamp, std::uint32_t((stamp + decoder::kStampModulus - lag) % decoder::kStampModulus), 0);
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        m_decoder.feed(bytes, m_toggle, chart);
    }
    void feed(std::int32_t frames) {
        feed(frames, [](std::int64_t) { return 2500.0; });
    }
    void fill(std::int32_t frames) {
        feed(frames);
        chart.refreshNow();
    }
    MeasurementChart chart;
    decoder::TFrameDecoder m_decoder;
    bool m_toggle = false;
    std::int64_t m_sent = 0;
};

}  // namespace

TEST_F(Chart, LeftAxisRunsFromZeroToTheLargestYOfAllFrames) {
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    // About 500 rpm, the phase 900 ticks ahead (an angle of -225 x 100), aux 7.
    decoder.feed(concat({frame(0, 0, 0), frame(72'000, 72'900, 7)}), toggle, chart);
    chart.refreshNow();
    EXPECT_EQ(chart.axisY()->min(), 0);  // the negative angle lies below the visible range
    EXPECT_EQ(chart.axisY()->max(), test::seriesPoints(chart.model(), decoder::kSpeedEvenSeries).at(0).y);
    EXPECT_GT(chart.axisY()->max(), 400);
    for (int i = 0; i < 4; ++i) chart.clear(i);
    chart.refreshNow();
    EXPECT_EQ(chart.axisY()->max(), 0);
    EXPECT_EQ(chart.drawnPoints(1).size(), 0u);
}

TEST_F(Chart, LargeDataIsHandedOverAsAnEnvelopeAndRawWhenZoomedIn) {
    fill(1'000'000);
    const int width = int(std::lround(chart.chart()->plotArea().width()));
    for (int s = 0; s < 4; ++s) EXPECT_LE(chart.drawnPoints(s).size(), std::size_t(2 * width + 2)) << s;
    EXPECT_EQ(chart.axisX()->min(), 0);
    EXPECT_EQ(chart.axisX()->max(), 999'999);
    chart.setXRange(500'000, 500'100);
    ASSERT_EQ(chart.drawnPoints(1).size(), 103u);  // raw, with one neighbour beyond each edge
    EXPECT_EQ(chart.drawnPoints(1)[1], (plot::PlotPoint{500'000, 2500}));
}

TEST_F(Chart, ZoomPanAndResetMoveOnlyTheView) {
    fill(10'000);
    EXPECT_TRUE(chart.following());
    chart.zoomAround(0.5, 2000);
    EXPECT_FALSE(chart.following());
    EXPECT_DOUBLE_EQ(chart.axisX()->min(), 1000);
    EXPECT_DOUBLE_EQ(chart.axisX()->max(), 5999.5);
    const double perPixel = (chart.axisX()->max() - chart.axisX()->min()) / chart.chart()->plotArea().width();
    chart.panByPixels(100);  // dragging right shows earlier samples
    EXPECT_NEAR(chart.axisX()->min(), 1000 - 100 * perPixel, 1e-6);
    chart.resetView();
    EXPECT_TRUE(chart.following());
    EXPECT_EQ(chart.axisX()->max(), 9999);
    // Thousands of wheel notches either way: out to the data and a quarter of it on each side,
    // in to two frames, and back again from there.
    for (int notch = 0; notch < 3000; ++notch) chart.zoomAround(1.25, 9999);
    EXPECT_DOUBLE_EQ(chart.axisX()->min(), -2499.75);
    EXPECT_DOUBLE_EQ(chart.axisX()->max(), 12'498.75);
    for (int notch = 0; notch < 3000; ++notch) chart.zoomAround(0.8, 5000);
    EXPECT_NEAR(chart.axisX()->max() - chart.axisX()->min(), 2, 1e-9);
    chart.zoomAround(1.25, 5000);
    EXPECT_GT(chart.axisX()->max() - chart.axisX()->min(), 2);
}

TEST_F(Chart, FollowModeTracksNewDataUntilTheUserZooms) {
    fill(100);
    fill(401);
    EXPECT_EQ(chart.axisX()->max(), 500);
    chart.setXRange(10, 20);
    fill(400);
    EXPECT_EQ(chart.axisX()->max(), 20);

    // Against time (a frame every 6 ms): the latest frame's time while following; held by a
    // zoom, and frames landing past the held view ask for no redraw.
    chart.resetView();
    chart.setTimeAxis(true);
    fill(100);
    EXPECT_DOUBLE_EQ(chart.axisX()->max(), 1000 * 0.006);
    chart.setXRange(1, 2);
    int scheduled = 0;
    QObject::connect(&chart, &MeasurementChart::refreshScheduled, [&] { ++scheduled; });
    feed(100);
    EXPECT_EQ(scheduled, 0);
    chart.refreshNow();
    EXPECT_EQ(chart.axisX()->max(), 2);
    chart.resetView();
    EXPECT_DOUBLE_EQ(chart.axisX()->max(), 1100 * 0.006);
}

TEST_F(Chart, RedrawsAreCoalescedBehindTheTimer) {
    fill(10);
    const std::size_t before = chart.drawnPoints(1).size();
    feed(990);
    EXPECT_EQ(chart.drawnPoints(1).size(), before);  // nothing handed over per point
    QElapsedTimer waited;
    waited.start();
    while (chart.drawnPoints(1).size() == before && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GT(chart.drawnPoints(1).size(), before);
}

// What reaches the screen: a lone spike among a million flat frames shows in its column and
// colour, the flat line sits at its value, and lines stop at the edges of the plot (a dip below
// zero runs off its bottom), both as an envelope and zoomed in to raw points.
TEST_F(Chart, DrawnPixelsShowTheSpikeAndStayInsideThePlot) {
    constexpr std::int32_t kSpikeX = 600'000;
    feed(1'000'000, [](std::int64_t x) { return x == kSpikeX ? 9000.0 : x == kSpikeX + 2 ? -5000.0 : 1000.0; });
    for (const bool zoomed : {false, true}) {
        SCOPED_TRACE(zoomed ? "raw" : "envelope");
        if (zoomed) chart.setXRange(kSpikeX - 20.5, kSpikeX + 20.5);
        chart.refreshNow();
        const QImage image = chart.grab().toImage();
        const QRectF area = chart.chart()->plotArea();
        const auto black = [&](int x, int y) { return image.pixelColor(x, y) == QColor(Qt::black); };
        const auto xToPixel = [&](double x) {
            return area.left() +
                   (x - chart.axisX()->min()) / (chart.axisX()->max() - chart.axisX()->min()) * area.width();
        };
        const auto yToPixel = [&](double y) { return area.bottom() - y / chart.axisY()->max() * area.height(); };

        const int spikeColumn = int(xToPixel(kSpikeX));
        bool spikeSeen = false;
        for (int x = spikeColumn - 3; x <= spikeColumn + 3; ++x) spikeSeen |= black(x, int(yToPixel(8000)));
        EXPECT_TRUE(spikeSeen);
        const int flatRow = int(std::lround(yToPixel(1000)));
        int flatColumns = 0;
        for (int x = int(area.left()) + 2; x < int(area.right()) - 1; ++x)
            flatColumns += black(x, flatRow - 1) || black(x, flatRow) || black(x, flatRow + 1);
        EXPECT_GT(flatColumns, int(area.width()) * 9 / 10);
        // Right of the plot there is only margin; left of it and below it, the axes' labels.
        for (int x = int(area.right()) + 2; x < image.width(); ++x)
            for (int y = int(area.top()); y < int(area.bottom()); ++y) ASSERT_FALSE(black(x, y)) << x << "," << y;
        for (int x = int(area.left()) + 2; x < int(area.right()) - 1; ++x)
            for (int y = int(area.bottom()) + 2; y < image.height(); ++y) ASSERT_FALSE(black(x, y)) << x << "," << y;
    }
}

TEST_F(Chart, ReadoutShowsTheNearestFrame) {
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    // A period of 36000 ticks with the phase half a turn behind, then 35964 ticks across the
    // counter's wrap with the phase 90 ticks ahead.
    const Bytes stream =
        concat({frame(16'740'000, 0, 1), frame(16'776'000, 16'740'000, 7), frame(34'748, 34'838, 255)});
    decoder.feed(stream, toggle, chart);
    EXPECT_EQ(chart.readoutAt(0.4), "Отсчёт 0   Время 0.0000 с   Обороты 999 об/мин   Угол 180°   Доп. 7");
    EXPECT_EQ(chart.readoutAt(0.5), "Отсчёт 1   Время 0.0300 с   Обороты 1001 об/мин   Угол -0.4504504505°   Доп. 255");
    EXPECT_EQ(chart.readoutAt(7), chart.readoutAt(1));
    chart.clear(1);
    EXPECT_EQ(chart.readoutAt(0), "");
}

// The real input events, not just the functions behind them.
TEST_F(Chart, WheelZoomsAroundTheCursorDragPansDoubleClickReturnsToFollowing) {
    fill(10'000);
    using Shown = std::array<double, 4>;
    std::vector<Shown> views;  // as each action found them
    const auto shown = [&] {
        return Shown{chart.axisX()->min(), chart.axisX()->max(), chart.axisY()->min(), chart.axisY()->max()};
    };
    views.push_back(shown());
    const QRectF area = chart.chart()->plotArea();
    const QPointF middle = area.center();
    const double valueUnderCursor = chart.axisX()->min() + (middle.x() - area.left()) / area.width() *
                                                               (chart.axisX()->max() - chart.axisX()->min());
    QWheelEvent wheel(middle, chart.mapToGlobal(middle.toPoint()), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.viewport(), &wheel);
    EXPECT_FALSE(chart.following());
    const double width = chart.axisX()->max() - chart.axisX()->min();
    EXPECT_NEAR(width, 9999 / 1.25, 1e-6);
    const double after = chart.axisX()->min() + (middle.x() - area.left()) / area.width() * width;
    EXPECT_NEAR(after, valueUnderCursor, 1e-6);
    views.push_back(shown());

    const double before = chart.axisX()->min();
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {}) {
        QMouseEvent e(type, at, chart.mapToGlobal(at.toPoint()), Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(chart.viewport(), &e);
    };
    send(QEvent::MouseButtonPress, middle, Qt::LeftButton);
    send(QEvent::MouseMove, middle + QPointF(-50, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, middle + QPointF(-50, 0), Qt::NoButton);
    EXPECT_GT(chart.axisX()->min(), before);  // dragging left shows later samples
    EXPECT_NEAR(chart.axisX()->max() - chart.axisX()->min(), width, 1e-6);
    views.push_back(shown());

    // Shift+drag: zoom to the band.
    const double bandFrom = chart.axisX()->min() + (area.left() + 100 - area.left()) / area.width() * width;
    send(QEvent::MouseButtonPress, {area.left() + 100, middle.y()}, Qt::LeftButton, Qt::ShiftModifier);
    send(QEvent::MouseMove, {area.left() + 300, middle.y()}, Qt::LeftButton, Qt::ShiftModifier);
    send(QEvent::MouseButtonRelease, {area.left() + 300, middle.y()}, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_NEAR(chart.axisX()->min(), bandFrom, 1e-6);
    EXPECT_NEAR(chart.axisX()->max() - chart.axisX()->min(), 200 / area.width() * width, 1e-6);
    views.push_back(shown());

    // Ctrl+wheel zooms the value axis around the pointer's height; Ctrl+drag zooms to a band
    // over both axes.
    const QPointF high(middle.x(), area.top() + area.height() / 4);
    const double valueAtHeight = chart.axisY()->max() - 0.25 * (chart.axisY()->max() - chart.axisY()->min());
    const double height = chart.axisY()->max() - chart.axisY()->min();
    QWheelEvent ctrlWheel(high, chart.mapToGlobal(high.toPoint()), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.viewport(), &ctrlWheel);
    EXPECT_NEAR(chart.axisY()->max() - chart.axisY()->min(), height / 1.25, 1e-9);
    EXPECT_NEAR(chart.axisY()->max() - 0.25 * (chart.axisY()->max() - chart.axisY()->min()), valueAtHeight, 1e-9);
    EXPECT_EQ(chart.axisX()->min(), views.back()[0]);
    views.push_back(shown());
    const QRectF band(area.left() + 50, area.top() + 40, 300, 100);
    const Shown beforeBand = shown();
    send(QEvent::MouseButtonPress, band.topLeft(), Qt::LeftButton, Qt::ControlModifier);
    send(QEvent::MouseMove, band.bottomRight(), Qt::LeftButton, Qt::ControlModifier);
    send(QEvent::MouseButtonRelease, band.bottomRight(), Qt::NoButton, Qt::ControlModifier);
    const auto along = [&](double from, double to, double share) { return from + share * (to - from); };
    EXPECT_NEAR(chart.axisX()->min(), along(beforeBand[0], beforeBand[1], 50 / area.width()), 1e-6);
    EXPECT_NEAR(chart.axisY()->max(), along(beforeBand[3], beforeBand[2], 40 / area.height()), 1e-6);
    EXPECT_NEAR(chart.axisY()->min(), along(beforeBand[3], beforeBand[2], 140 / area.height()), 1e-6);
    views.push_back(shown());

    send(QEvent::MouseButtonDblClick, middle, Qt::LeftButton);
    EXPECT_TRUE(chart.following());
    EXPECT_EQ(chart.axisX()->min(), 0);
    EXPECT_EQ(chart.axisX()->max(), 9999);
    EXPECT_EQ(shown(), views.front());

    // Backspace steps back through every view, latest first, down to the first; then nothing.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    for (auto view = views.rbegin(); view != views.rend(); ++view) {
        ASSERT_TRUE(chart.canStepBack());
        QApplication::sendEvent(&chart, &backspace);
        EXPECT_EQ(shown(), *view) << "step " << view - views.rbegin();
    }
    EXPECT_FALSE(chart.canStepBack());
    EXPECT_TRUE(chart.following());
    // A notch right after a step back is a view of its own, not more of the run before it.
    QApplication::sendEvent(chart.viewport(), &wheel);
    QApplication::sendEvent(&chart, &backspace);
    QApplication::sendEvent(chart.viewport(), &wheel);
    EXPECT_TRUE(chart.canStepBack());
}

TEST_F(Chart, ReadoutGoesWithAViewChangeAndNeverIntoTheSnapshot) {
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    decoder.feed(steadyFrames(10'000), toggle, chart);
    chart.refreshNow();
    const QPointF middle = chart.chart()->plotArea().center();
    const auto hover = [&] {
        QMouseEvent e(QEvent::MouseMove, middle, chart.mapToGlobal(middle.toPoint()), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(chart.viewport(), &e);
        return chart.readoutText();
    };
    ASSERT_FALSE(hover().isEmpty());
    const QImage withReadout = chart.grab().toImage();
    const QImage snapshot = chart.snapshot().toImage();
    EXPECT_FALSE(chart.readoutText().isEmpty());  // still shown on screen
    chart.zoomAround(0.5, 100);                   // the wheel: another frame sits under the mouse
    EXPECT_TRUE(chart.readoutText().isEmpty());
    EXPECT_NE(hover(), "");
    QMouseEvent twice(QEvent::MouseButtonDblClick, middle, chart.mapToGlobal(middle.toPoint()), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(chart.viewport(), &twice);
    EXPECT_TRUE(chart.readoutText().isEmpty());
    chart.zoomAround(2.0, 100);
    chart.resetView();
    EXPECT_EQ(snapshot, chart.grab().toImage());  // the same view, no readout
    EXPECT_NE(snapshot, withReadout);
}

TEST_F(Chart, InteractionNeverMovesTheChartWidget) {
    QWidget parent;
    parent.resize(769, 513);
    chart.setParent(&parent);
    chart.setGeometry(0, 40, 761, 465);
    fill(1000);
    chart.zoomAround(0.1, 500);
    chart.panByPixels(30);
    chart.resetView();
    EXPECT_EQ(chart.geometry(), QRect(0, 40, 761, 465));
    chart.setParent(nullptr);  // the fixture owns it
}
