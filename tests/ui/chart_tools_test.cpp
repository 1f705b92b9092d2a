// The chart's tools on a pull of known acceleration, through the menu, the keys and the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include "decoder/frame_decoder.h"
#include "support/engine_pull.h"
#include "ui/chart/chart_tools.h"
#include "ui/chart/doubtful_marks.h"
#include "ui/chart/measurement_chart.h"
#include "ui/chart/overlay_panel.h"
#include "ui/chart/time_axis_labels.h"
#include "ui/chart/value_axis.h"

using namespace darvelon;
using ui::ChartCursors;

namespace {

class Tools : public ::testing::Test {
protected:
    void SetUp() override {
        chart.resize(761, 465);
        chart.show();
        decoder::TFrameDecoder decoder;
        bool toggle = false;
        decoder.feed(pull.bytes, toggle, chart);
        chart.refreshNow();
    }
    // Runs the context menu's entry `text` as opened at `at`.
    void menu(const QString& text, QPointF at = {}) {
        QMenu menu;
        tools().addExportActions(menu);
        tools().addMenuActions(menu, at);
        QAction* found = nullptr;
        const std::function<void(QMenu&)> search = [&](QMenu& m) {
            for (QAction* a : m.actions()) {
                if (a->text() == text) found = a;
                if (a->menu()) search(*a->menu());
            }
        };
        search(menu);
        ASSERT_TRUE(found) << text.toStdString();
        ASSERT_TRUE(found->isEnabled()) << text.toStdString();
        found->trigger();
    }
    QPointF pixelOf(double sample) const {
        const QRectF area = chart.chart()->plotArea();
        const double x0 = chart.axisX()->min();
        const double x1 = chart.axisX()->max();
        return {area.left() + (sample - x0) / (x1 - x0) * area.width(), area.center().y()};
    }
    void hover(QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at.toPoint()), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(chart.viewport(), &move);
    }
    void key(int code, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(&chart, &press);
    }
    ui::ChartTools& tools() { return chart.tools(); }

    test::EnginePull pull = [] {
        test::EnginePull p;
        p.seconds = 3;
        p.angleFrom = -30;
        p.angleTo = 30;
        return p.make();
    }();
    ui::MeasurementChart chart;
};

// Every tool switched on changes the picture, and switched off again gives back today's chart
// pixel for pixel: left axis from 0, frame numbers, four lines, no legend, no cursors.
TEST_F(Tools, EachToolSwitchedOffLeavesTheChartAsItWas) {
    EXPECT_EQ(chart.axisY()->min(), 0);
    EXPECT_FALSE(tools().legend().isVisible());
    EXPECT_FALSE(tools().cursorPanel().isVisible());
    EXPECT_FALSE(tools().liveStatusPanel().isVisible());
    const QImage before = chart.grab().toImage();
    const double middle = double(pull.ticks.size() / 2);
    // Each entry switches on, then its last (or the same again) switches off.
    const QStringList toggles[] = {{"Ось X в секундах"},
                                   {"Ось Y по видимым точкам"},
                                   {"Легенда"},
                                   {"Обороты (красная)"},
                                   {"Обороты (синяя)"},
                                   {"Угол x100 (чёрная)"},
                                   {"Доп. x10 (зелёная)"},
                                   {"10 с", "Выкл. (вся запись)"},
                                   {"Поставить курсор A (клавиша A)", "Убрать курсоры"}};
    for (const QStringList& entries : toggles) {
        const QString& on = entries.front();
        const QString& off = entries.back();
        SCOPED_TRACE(on.toStdString());
        menu(on, pixelOf(middle));
        if (on == "10 с") tools().setFollowSeconds(1);  // the pull is shorter than any choice
        chart.refreshNow();
        EXPECT_NE(chart.grab().toImage(), before);
        menu(off, pixelOf(middle));
        chart.refreshNow();
        EXPECT_EQ(chart.grab().toImage(), before);
    }
}

// A by the key where the mouse is, B from the menu where it was opened; both stay on their
// frames through zoom and pan, and the panel reads the pull's constant acceleration.
TEST_F(Tools, CursorsStayOnTheirFramesAndMeasureTheAcceleration) {
    const auto nearest = [&](QPointF at) {
        const QRectF area = chart.chart()->plotArea();
        const double x = chart.axisX()->min() +
                         (at.x() - area.left()) / area.width() * (chart.axisX()->max() - chart.axisX()->min());
        return std::int64_t(chart.model().frameNearest(x)->sample);
    };
    const QPointF a = pixelOf(double(pull.ticks.size()) * 0.2);
    const QPointF b = pixelOf(double(pull.ticks.size()) * 0.9);
    key(Qt::Key_A, "a");  // the mouse has not been over the chart: nothing to place
    EXPECT_TRUE(tools().cursors().empty());
    hover(a);
    key(Qt::Key_A, "a");
    EXPECT_EQ(tools().cursors().sample(ChartCursors::Cursor::A), nearest(a));
    hover(b);
    key(0x424, "ф");  // the same key on a Russian layout
    EXPECT_EQ(tools().cursors().sample(ChartCursors::Cursor::A), nearest(b));
    hover(a);
    key(Qt::Key_A, "a");
    menu("Поставить курсор B (клавиша B)", b);
    const auto sa = *tools().cursors().sample(ChartCursors::Cursor::A);
    const auto sb = *tools().cursors().sample(ChartCursors::Cursor::B);
    EXPECT_EQ(sb, nearest(b));

    const auto& rows = tools().cursorPanel().rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1].cells[2], QString::number(sa));
    EXPECT_EQ(rows[3].cells[2], QString::number(sb - sa));
    const double dt = pull.secondsOf(std::size_t(sb)) - pull.secondsOf(std::size_t(sa));
    EXPECT_NEAR(rows[3].cells[1].toDouble(), dt, 5e-5);
    EXPECT_NEAR(rows[3].cells[3].toDouble(), pull.rpmPerSecond * dt, 4);
    const QString acceleration = rows[4].cells[0];
    ASSERT_TRUE(acceleration.startsWith("Ускорение ")) << acceleration.toStdString();
    EXPECT_NEAR(acceleration.split(' ')[1].toDouble(), pull.rpmPerSecond, 4 / dt + 0.5);

    // The line of A is drawn where the view puts its frame, through zoom and pan.
    const QColor colourA(190, 0, 190);
    for (int step = 0; step < 3; ++step) {
        if (step == 1) chart.zoomAround(0.5, double(sa));
        if (step == 2) chart.panByPixels(-40);
        SCOPED_TRACE(step);
        EXPECT_EQ(tools().cursors().sample(ChartCursors::Cursor::A), sa);
        const QImage image = chart.grab().toImage();
        const int column = int(std::floor(pixelOf(double(sa)).x()));
        const int row = int(chart.chart()->plotArea().top()) + 1;
        bool drawn = false;
        for (int y = row; y < row + 10; ++y) drawn |= image.pixelColor(column, y) == colourA;
        EXPECT_TRUE(drawn);
    }
    tools().dataCleared();
    EXPECT_TRUE(tools().cursors().empty());
    EXPECT_FALSE(tools().cursorPanel().isVisible());
}

TEST_F(Tools, LegendNamesTheShownLinesAndGoesIntoThePng) {
    tools().setLegendShown(true);
    const auto names = [&] {
        QStringList text;
        for (const auto& row : tools().legend().rows()) text << row.cells.join("") + " " + row.swatch.name();
        return text;
    };
    EXPECT_EQ(names(), QStringList({"Обороты, нечётные кадры #ff0000", "Обороты, чётные кадры #0000ff",
                                    "Угол x100, ° #000000", "Доп. x10 #008000"}));
    tools().setLineShown(decoder::kAngleSeries, false);
    EXPECT_EQ(names().size(), 3);
    // The first swatch, red, in the picture saved as PNG.
    const QImage png = chart.snapshot().toImage();
    const QPoint swatches = (tools().legend().pos() + QPointF(8, 0)).toPoint();
    bool red = false;
    for (int dy = 0; dy < int(tools().legend().size().height()); ++dy)
        red |= png.pixelColor(swatches + QPoint(0, dy)) == QColor(Qt::red);
    EXPECT_TRUE(red);
}

// However short the plot, the panels and the readout keep clear of one another, folding to
// their title lines when they must; a click on a title folds a panel or opens it again.
TEST_F(Tools, PanelsAndTheReadoutNeverCoverOneAnotherAndFoldToTheirTitles) {
    menu(QStringLiteral("Легенда"));
    ASSERT_TRUE(tools().placeCursorAt(ChartCursors::Cursor::A, 100));
    ASSERT_TRUE(tools().placeCursorAt(ChartCursors::Cursor::B, 300));
    tools().notePartial();
    const auto* readout = chart.findChild<QLabel*>("readout");
    ASSERT_NE(readout, nullptr);
    int foldedSomewhere = 0;
    for (const int height : {465, 300, 220, 160}) {
        chart.resize(761, height);
        chart.refreshNow();
        hover(pixelOf(500));
        ASSERT_TRUE(readout->isVisible()) << height;
        std::vector<QRectF> shown = {QRectF(readout->geometry())};
        for (const ui::OverlayPanel* panel : {&tools().legend(), &tools().cursorPanel(), &tools().notes()}) {
            ASSERT_TRUE(panel->isVisible());
            shown.push_back(QRectF(panel->pos(), panel->size()));
            foldedSomewhere += panel->folded();
        }
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].intersects(shown[j])) << height << ": " << i << " and " << j;
    }
    EXPECT_GT(foldedSomewhere, 0);

    chart.resize(761, 465);
    chart.refreshNow();
    const ui::OverlayPanel& legend = tools().legend();
    EXPECT_FALSE(legend.folded());
    const double open = legend.size().height();
    const auto click = [&](QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, chart.mapToGlobal(at.toPoint()), Qt::LeftButton, Qt::LeftButton,
                          {});
        QApplication::sendEvent(chart.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, chart.mapToGlobal(at.toPoint()), Qt::LeftButton,
                            Qt::NoButton, {});
        QApplication::sendEvent(chart.viewport(), &release);
    };
    const double x0 = chart.axisX()->min();
    click(legend.titleRect().center());
    EXPECT_TRUE(legend.folded());
    EXPECT_LT(legend.size().height(), open / 2);
    EXPECT_EQ(chart.axisX()->min(), x0);  // a click on a title is no drag
    click(legend.titleRect().center());
    EXPECT_FALSE(legend.folded());
    EXPECT_EQ(legend.size().height(), open);
}

TEST_F(Tools, LeftAxisFitsTheShownLinesOfTheViewIncludingNegativeAngles) {
    tools().setFitY(true);
    // Speed 3000..9000 rpm, angle x 100 from -3000 to 3000, aux x 10 up to 2550.
    EXPECT_LT(chart.axisY()->min(), -3000);
    EXPECT_GT(chart.axisY()->min(), -3400);
    EXPECT_GT(chart.axisY()->max(), 8990);
    EXPECT_LT(chart.axisY()->max(), 9400);
    for (const int s : {decoder::kSpeedOddSeries, decoder::kSpeedEvenSeries, decoder::kAuxSeries})
        tools().setLineShown(s, false);
    EXPECT_LT(chart.axisY()->max(), 3400);
    // The first fifth only: angles below -17 degrees.
    chart.setXRange(0, double(pull.ticks.size()) / 5);
    EXPECT_LT(chart.axisY()->max(), -1700);
    EXPECT_GT(chart.axisY()->max(), -2000);
    tools().setFitY(false);
    EXPECT_EQ(chart.axisY()->min(), 0);

    // The phase 7000 of 7200 ticks behind: 175 degrees, but frame 2330's stamps straddle the
    // counter's wrap and plot some 400,000 degrees off. The fitted axis leaves that frame out,
    // as drawn whole and zoomed in to it; the readout gives both of its angles.
    ui::MeasurementChart wrapped;
    wrapped.resize(761, 465);
    wrapped.show();
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    decoder.feed(test::steadyFrames(2501, 7000), toggle, wrapped);
    wrapped.tools().setFitY(true);
    for (const int s : {decoder::kSpeedOddSeries, decoder::kSpeedEvenSeries, decoder::kAuxSeries})
        wrapped.tools().setLineShown(s, false);
    for (const double from : {0.0, 2300.0}) {
        if (from > 0) wrapped.setXRange(from, from + 60);
        wrapped.refreshNow();
        EXPECT_DOUBLE_EQ(wrapped.axisY()->min(), 17500 - 17500 * 0.03) << from;
        EXPECT_DOUBLE_EQ(wrapped.axisY()->max(), 17500 + 17500 * 0.03) << from;
    }
    // Marked on request: the one doubtful frame, whole and zoomed to it, and nothing when off.
    wrapped.tools().setDoubtfulShown(true);
    EXPECT_EQ(wrapped.tools().doubtfulMarks().count(), 1u);
    wrapped.resetView();
    EXPECT_EQ(wrapped.tools().doubtfulMarks().count(), 1u);
    const QImage marked = wrapped.grab().toImage();
    wrapped.tools().setDoubtfulShown(false);
    EXPECT_NE(wrapped.grab().toImage(), marked);
    const QString readout = wrapped.readoutAt(2330);
    EXPECT_TRUE(readout.contains(QStringLiteral("(с поправкой на переполнение счётчика 175°)")))
        << readout.toStdString();
    // On the screen it takes two lines rather than running off the plot's left edge.
    wrapped.setXRange(2320, 2340);
    const QRectF area = wrapped.chart()->plotArea();
    const QPointF at(area.left() + (2330 - 2320) / 20.0 * area.width(), area.center().y());
    QMouseEvent move(QEvent::MouseMove, at, wrapped.mapToGlobal(at.toPoint()), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(wrapped.viewport(), &move);
    EXPECT_EQ(wrapped.readoutText().count('\n'), 1) << wrapped.readoutText().toStdString();
    EXPECT_EQ(QString(wrapped.readoutText()).replace('\n', "   "), readout);
    EXPECT_FALSE(wrapped.readoutAt(2329).contains(QStringLiteral("поправкой")));
}

TEST_F(Tools, SecondsAxisLabelsEachTickWithTheTimeOfItsFrame) {
    const QRectF area = chart.chart()->plotArea();
    tools().setSecondsAxis(true);
    EXPECT_FALSE(chart.axisX()->labelsVisible());
    EXPECT_EQ(chart.chart()->plotArea(), area);  // the numbers keep their room
    chart.setXRange(100, 400);
    const auto labels = tools().timeLabels().labels();
    ASSERT_GE(labels.size(), 3u);
    for (const auto& label : labels) {
        SCOPED_TRACE(label.text.toStdString());
        EXPECT_GE(label.x, 100);
        EXPECT_LE(label.x, 400);
        EXPECT_EQ(std::fmod(label.x, chart.axisX()->tickInterval()), 0);
        ASSERT_TRUE(label.text.endsWith(" с"));
        const QString number = label.text.chopped(2);
        const int decimals = int(number.size() - number.indexOf('.') - 1);
        const auto sample = std::size_t(std::lround(label.x));
        EXPECT_NEAR(number.toDouble(), pull.secondsOf(sample), 0.5 * std::pow(10, -decimals));
    }
    tools().setSecondsAxis(false);
    EXPECT_TRUE(chart.axisX()->labelsVisible());
}

TEST_F(Tools, AgainstTimeTheSameFramesStayInViewUnderTheCursorsAndInTheViewsKept) {
    chart.setXRange(100, 400);
    chart.bringIntoView(200, 300);
    tools().placeCursorAt(ChartCursors::Cursor::A, 250);
    tools().setSecondsAxis(true);
    menu("Ось X: время");
    ASSERT_TRUE(chart.timeAxis());
    EXPECT_FALSE(tools().timeLabels().shown());
    EXPECT_TRUE(chart.axisX()->labelsVisible());
    EXPECT_EQ(chart.axisX()->title(), "Время, с");
    EXPECT_EQ(chart.visibleSamples(), (std::pair{200.0, 300.0}));
    EXPECT_EQ(chart.axisX()->min(), pull.secondsOf(200));
    EXPECT_EQ(chart.axisX()->max(), pull.secondsOf(300));
    // Every frame at its own time (the pull speeds up, so the frames crowd to the right), the
    // lines running on to the one beyond each end.
    const auto& angles = chart.drawnPoints(decoder::kAngleSeries);
    ASSERT_EQ(angles.size(), 103u);
    for (std::size_t i = 0; i < angles.size(); ++i) ASSERT_EQ(angles[i].x, pull.secondsOf(199 + i)) << i;
    EXPECT_TRUE(chart.readoutAt(pull.secondsOf(250) + 1e-6).startsWith("Отсчёт 250 "));
    EXPECT_EQ(tools().cursors().sample(ChartCursors::Cursor::A), 250);
    const QImage image = chart.grab().toImage();
    const int column = int(std::floor(pixelOf(pull.secondsOf(250)).x()));
    const int row = int(chart.chart()->plotArea().top()) + 1;
    bool drawn = false;
    for (int y = row; y < row + 10; ++y) drawn |= image.pixelColor(column, y) == QColor(190, 0, 190);
    EXPECT_TRUE(drawn);
    // The seconds laid over the sample axis have nothing to add.
    QMenu entries;
    tools().addMenuActions(entries, {});
    const QList<QAction*> actions = entries.actions();
    const auto labelled =
        std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->text() == "Ось X в секундах"; });
    ASSERT_NE(labelled, actions.end());
    EXPECT_FALSE((*labelled)->isEnabled());

    chart.stepBack();
    EXPECT_EQ(chart.visibleSamples(), (std::pair{100.0, 400.0}));
    const double end = pull.secondsOf(pull.ticks.size() - 1);
    tools().setFollowSeconds(0.5);
    chart.resetView();
    EXPECT_EQ(chart.axisX()->max(), end);
    EXPECT_EQ(chart.axisX()->min(), end - 0.5);
    tools().setFollowSeconds(std::nullopt);
    chart.stepBack();
    menu("Ось X: время");
    EXPECT_FALSE(chart.timeAxis());
    EXPECT_EQ(chart.axisX()->min(), 100);
    EXPECT_EQ(chart.axisX()->max(), 400);
    EXPECT_TRUE(chart.axisX()->title().isEmpty());
    EXPECT_TRUE(tools().timeLabels().shown());
    tools().setSecondsAxis(false);

    // A view narrower than a frame's period is held at two periods, and keeps to its frames
    // through the switch back.
    menu("Ось X: время");
    const double period = pull.secondsOf(251) - pull.secondsOf(250);
    chart.setXRange(pull.secondsOf(250) + 0.1 * period, pull.secondsOf(250) + 0.2 * period);
    EXPECT_GT(chart.axisX()->max() - chart.axisX()->min(), 1.5 * period);
    EXPECT_LT(chart.axisX()->max() - chart.axisX()->min(), 2.5 * period);
    menu("Ось X: время");
    EXPECT_FALSE(chart.following());
    EXPECT_NEAR(chart.axisX()->min(), 250.1, 1e-6);
    EXPECT_LT(chart.axisX()->max() - chart.axisX()->min(), 3);

    // Ticks at round times; past a minute of whole seconds they read h:mm:ss.
    ui::ValueAxis axis(QStringLiteral("%.0f"));
    axis.setRangeWithTimeTicks(0, 0.3);
    EXPECT_EQ(axis.tickInterval(), 0.05);
    EXPECT_EQ(axis.label(0.15), "0.15");
    axis.setRangeWithTimeTicks(0, 50);
    EXPECT_EQ(axis.tickInterval(), 10);
    EXPECT_EQ(axis.label(20), "20");
    axis.setRangeWithTimeTicks(-100, 5300);
    EXPECT_TRUE(axis.clockLabels());
    EXPECT_EQ(axis.tickInterval(), 900);
    EXPECT_EQ(axis.label(1800), "0:30:00");
    EXPECT_EQ(axis.label(-60), "-0:01:00");
    EXPECT_EQ(ui::clockText(3 * 86400 + 3725.4), "73:02:05");
    axis.setRangeWithNiceTicks(0, 5400, 1);
    EXPECT_EQ(axis.label(1000), "1000");
}

TEST_F(Tools, FollowingTheLastSecondsShowsOnlyThemUntilAZoomAndAfterADoubleClick) {
    const double last = double(pull.ticks.size() - 1);
    tools().setFollowSeconds(0.5);
    EXPECT_EQ(chart.axisX()->max(), last);
    const auto first = std::size_t(chart.axisX()->min());
    EXPECT_GE(pull.secondsOf(first), pull.secondsOf(std::size_t(last)) - 0.5);
    EXPECT_LT(pull.secondsOf(first - 1), pull.secondsOf(std::size_t(last)) - 0.5);
    chart.setXRange(10, 20);
    EXPECT_EQ(chart.axisX()->min(), 10);
    chart.resetView();
    EXPECT_EQ(chart.axisX()->min(), double(first));
    tools().setFollowSeconds(std::nullopt);
    EXPECT_EQ(chart.axisX()->min(), 0);
}

}  // namespace
