// The analysis windows as the operator reaches them: from the chart's menu, over the replayed
// sample log, their tables must be the ones the analysis library builds from the log file itself.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "analysis/curve_csv.h"
#include "analysis/pulls.h"
#include "support/curve_tables.h"
#include "support/frames.h"
#include "support/gui_test_support.h"
#include "support/shown_window.h"
#include "ui/chart/chart_tools.h"
#include "ui/chart/measurement_chart.h"
#include "ui/chart/plot_lines.h"
#include "ui/curve/curve_density.h"
#include "ui/curve/curve_lines.h"
#include "ui/curve/curve_window.h"
#include "ui/curve/polyline_clip.h"
#include "ui/pulls/pulls_window.h"
#include "ui/window/upr_zagig.h"

using namespace darvelon;
using namespace darvelon::test;
namespace fs = std::filesystem;

namespace {

// Right-clicks the chart (a view hears it through its viewport) and picks the entry by its text.
bool chooseFromChartMenu(ui::MeasurementChart& chart, const QString& text) {
    bool chosen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        menu->close();
        for (QAction* action : menu->actions()) {
            if (chosen || action->text() != text) continue;
            chosen = true;
            action->trigger();
        }
    });
    poll.start(5);
    const QPoint at = chart.viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, chart.viewport()->mapToGlobal(at));
    QApplication::sendEvent(chart.viewport(), &event);
    return chosen;
}

class CurveWindowTest : public ShownWindow {
protected:
    ui::CurveWindow* openCurve() {
        EXPECT_TRUE(chooseFromChartMenu(*window->Chart1, QStringLiteral("Кривая угла от оборотов...")));
        return window->findChild<ui::CurveWindow*>();
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(CurveWindowTest, FromTheChartMenuItShowsTheLibrarysTableOfTheSampleLogAndExportsIt) {
    const fs::path sample = DARVELON_SAMPLE_LOG;
    window->replayLog(QString::fromStdString(sample.string()));
    ui::CurveWindow* curve = openCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(curve->isVisible());
    EXPECT_EQ(curve->spnBin->value(), 100);

    const auto expected = curveOfLog(sample, 100);
    ASSERT_GT(expected.size(), 20u);
    expectSameBins(curve->bins(), expected);
    // What is drawn is that table: a point per bin on the mean line and on both edges of the band,
    // and every frame a mark in the density image.
    const ui::CurveLines& lines = curve->lines();
    ASSERT_EQ(lines.mean().size(), qsizetype(expected.size()));
    ASSERT_EQ(lines.upper().size(), qsizetype(expected.size()));
    ASSERT_EQ(lines.lower().size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines.mean().at(qsizetype(i)).y(), expected[i].meanDeg);
        EXPECT_EQ(lines.upper().at(qsizetype(i)).y(), expected[i].maxDeg);
        EXPECT_EQ(lines.lower().at(qsizetype(i)).y(), expected[i].minDeg);
    }
    const QImage& image = curve->density()->image();
    ASSERT_FALSE(image.isNull());
    int marked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) marked += qAlpha(image.pixel(x, y)) > 0;
    EXPECT_GT(marked, 500);

    // Another bin width reads the frames again.
    curve->spnBin->setValue(250);
    expectSameBins(curve->bins(), curveOfLog(sample, 250));

    // The table goes out through the dialog, exactly as the library writes it.
    dialogs->answers->push_back(dir.filePath("curve.csv"));
    EXPECT_TRUE(captureModals([&] { curve->btnExport->click(); }).empty());
    std::ifstream in(dir.filePath("curve.csv").toStdString(), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    std::ostringstream wanted;
    analysis::writeCurveCsv(curveOfLog(sample, 250), wanted);
    EXPECT_EQ(written, wanted.str());
    EXPECT_EQ(dialogs->asked.back().kind, ui::FileDialogKind::Save);
    EXPECT_EQ(dialogs->asked.back().defaultSuffix, "csv");

    // The visible scope holds exactly the frames the chart shows; asking again raises the same
    // window.
    window->Chart1->setXRange(1000, 2999);
    curve->cmbScope->setCurrentIndex(ui::CurveWindow::kVisibleRange);
    EXPECT_EQ(framesIn(curve->bins()), 2000u);
    curve->hide();
    EXPECT_EQ(openCurve(), curve);
    EXPECT_TRUE(curve->isVisible());
    EXPECT_EQ(window->findChildren<ui::CurveWindow*>().size(), 1);
}

// Many frames are read on a thread of their own; a cancel leaves the window showing what it
// showed, and usable; a decimal bin width is taken as darvelon-cli curve --bin takes it.
TEST_F(CurveWindowTest, ManyFramesBuildApartAndACancelLeavesTheWindowAsItWas) {
    const fs::path log = fs::path(dir.path().toStdString()) / "long.dcc";
    writeFile(log, steadyFrames(ui::CurveWindow::kBuildApartFrames + 1001, 1000));
    window->replayLog(QString::fromStdString(log.string()));
    ui::CurveWindow* curve = openCurve();
    ASSERT_NE(curve, nullptr);
    ASSERT_TRUE(waitFor([&] { return !curve->building(); }));
    expectSameBins(curve->bins(), curveOfLog(log, 100));
    // One speed alone spans less than a rpm: the speed axis labels as finely as it ticks.
    QStringList labels;
    for (const double tick : curve->axisX()->ticks()) labels << curve->axisX()->label(tick);
    EXPECT_GE(labels.size(), 3);
    EXPECT_EQ(labels.removeDuplicates(), 0) << labels.join(u' ').toStdString();

    curve->rebuildNow();
    EXPECT_TRUE(curve->building());
    curve->cancelBuild();
    EXPECT_FALSE(curve->building());
    expectSameBins(curve->bins(), curveOfLog(log, 100));

    curve->spnBin->setValue(12.5);
    EXPECT_EQ(curve->spnBin->value(), 12.5);
    ASSERT_TRUE(waitFor([&] { return !curve->building(); }));
    expectSameBins(curve->bins(), curveOfLog(log, 12.5));
    EXPECT_LT(curve->memoryBytes(), std::size_t(30) << 20);
}

TEST_F(CurveWindowTest, LiveFramesAreTakenUpOnTheClockNotFrameByFrame) {
    ui::CurveWindow* curve = openCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(curve->bins().empty());
    const auto nothingToExport = captureModals([&] { curve->btnExport->click(); });
    ASSERT_EQ(nothingToExport.size(), 1u);
    EXPECT_EQ(nothingToExport[0].text, "Нет данных для экспорта");

    // Frames as a recording delivers them, a batch on every redraw of the chart for a couple of
    // seconds: the chart announces each one, the curve takes them up on its own slower clock.
    // The phase lags by 175 degrees, so the 2332nd frame's stamps straddle the counter's wrap.
    const Bytes stream = steadyFrames(2501, 7000);
    const std::uint64_t before = curve->rebuildCount();
    QElapsedTimer clock;
    clock.start();
    constexpr std::size_t kBatch = 9 * 100;
    for (std::size_t at = 0; at < stream.size(); at += kBatch) {
        const auto n = std::min(kBatch, stream.size() - at);
        const std::uint64_t redraws = window->Chart1->refreshCount();
        window->Decoder.feed(std::span(stream).subspan(at, n), window->LiveToggle, *window->Chart1);
        ASSERT_TRUE(waitFor([&] { return window->Chart1->refreshCount() > redraws; }));
    }
    ASSERT_TRUE(waitFor([&] { return framesIn(curve->bins()) == 2500; }));
    const auto rebuilds = curve->rebuildCount() - before;
    EXPECT_GE(rebuilds, 1u);
    EXPECT_LE(rebuilds, std::uint64_t(clock.elapsed() / ui::CurveWindow::kRebuildIntervalMs + 1));
    // steadyFrames run at 5000 rpm. The straddling frame plots some 400,000 degrees off; the
    // curve takes its angle corrected for the wrap, and counts it as doubtful.
    ASSERT_EQ(curve->bins().size(), 1u);
    EXPECT_EQ(curve->bins()[0].fromRpm, 5000);
    EXPECT_EQ(curve->bins()[0].maxDeg, 175);
    EXPECT_EQ(curve->bins()[0].minDeg, 175);
    EXPECT_EQ(curve->doubtfulFrames(), 1u);
    EXPECT_TRUE(curve->lblSummary->text().endsWith(QStringLiteral("Сомнительных: 1")));
    EXPECT_GT(curve->axisY()->min(), 100);
    EXPECT_LT(curve->axisY()->max(), 250);
}

std::vector<analysis::Pull> pullsOfLog(const fs::path& log, double low, double high) {
    analysis::PullFinder finder(low, high);
    decodeFile(log, finder);
    return finder.pulls();
}

void expectTableHolds(const ui::PullsWindow& window, const std::vector<analysis::Pull>& pulls) {
    EXPECT_EQ(window.lblSummary->text(), QStringLiteral("Разгонов: %1").arg(pulls.size()));
    ASSERT_EQ(window.tblPulls->rowCount(), int(pulls.size()));
    for (int row = 0; row < int(pulls.size()); ++row) {
        const analysis::Pull& p = pulls[std::size_t(row)];
        EXPECT_EQ(window.tblPulls->item(row, 0)->text().toInt(), p.startSample);
        EXPECT_EQ(window.tblPulls->item(row, 1)->text().toInt(), p.endSample);
        EXPECT_NEAR(window.tblPulls->item(row, 5)->text().toDouble(), p.rpmPerSecond(), 0.5);
        EXPECT_NEAR(window.tblPulls->item(row, 6)->text().toDouble(), p.angleMeanDeg, 0.005);
    }
}

TEST_F(CurveWindowTest, PullsFromTheChartMenuPutTheCursorsOnTheChosenPull) {
    const fs::path log = DARVELON_SAMPLE_LOG;
    window->replayLog(QString::fromStdString(log.string()));
    ASSERT_TRUE(chooseFromChartMenu(*window->Chart1, QStringLiteral("Разгоны...")));
    auto* pulls = window->findChild<ui::PullsWindow*>();
    ASSERT_NE(pulls, nullptr);
    const auto expected = pullsOfLog(log, 3000, 7000);
    ASSERT_EQ(expected.size(), 2u);
    expectTableHolds(*pulls, expected);

    // The second pull chosen: the cursors on its ends, the pull in view; then the view is the
    // scope, and the pull stays chosen.
    pulls->tblPulls->setCurrentCell(1, 0);
    const ui::ChartCursors& cursors = window->Chart1->tools().cursors();
    EXPECT_EQ(cursors.sample(ui::ChartCursors::Cursor::A), expected[1].startSample);
    EXPECT_EQ(cursors.sample(ui::ChartCursors::Cursor::B), expected[1].endSample);
    EXPECT_LT(window->Chart1->axisX()->min(), expected[1].startSample);
    EXPECT_GT(window->Chart1->axisX()->max(), expected[1].endSample);
    EXPECT_GT(window->Chart1->axisX()->min(), expected[0].endSample);
    pulls->cmbScope->setCurrentIndex(ui::PullsWindow::kVisibleRange);
    expectTableHolds(*pulls, {expected[1]});
    EXPECT_EQ(pulls->tblPulls->currentRow(), 0);

    // Other speeds over the whole log, and speeds that cannot make a pull.
    pulls->cmbScope->setCurrentIndex(ui::PullsWindow::kWholeLog);
    pulls->spnHigh->setValue(5000);
    pulls->search();
    expectTableHolds(*pulls, pullsOfLog(log, 3000, 5000));
    pulls->spnLow->setValue(5000);
    pulls->search();
    EXPECT_EQ(pulls->tblPulls->rowCount(), 0);
    EXPECT_EQ(pulls->lblSummary->text(), QStringLiteral("Нижние обороты должны быть ниже верхних"));
}

// Another run behind the shown one: here the sample log less its first 2700 bytes, so its frames
// are the shown log's from some sample on (fewer than 300: the bytes cut hold stray ones). Aligned at the first pull of
// each, its lines lie exactly on the shown ones; the readout keeps reading the shown log; the comparison goes when
// asked.
TEST_F(CurveWindowTest, AComparedLogIsDrawnBehindAlignedAtTheFirstFramesOrAtAPullOfEach) {
    const fs::path sample = DARVELON_SAMPLE_LOG;
    std::ifstream in(sample, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const fs::path shortened = fs::path(dir.path().toStdString()) / "shortened.dcc";
    std::ofstream(shortened, std::ios::binary).write(bytes.data() + 9 * 300, std::streamsize(bytes.size() - 9 * 300));
    window->replayLog(QString::fromStdString(sample.string()));
    ui::MeasurementChart& chart = *window->Chart1;
    const QString readout = chart.readoutAt(1000);

    dialogs->answers->push_back(QString::fromStdString(shortened.string()));
    ASSERT_TRUE(chooseFromChartMenu(chart, QStringLiteral("Сравнить с логом...")));
    ASSERT_NE(chart.reference(), nullptr);
    const double cut = double(chart.model().frames() - chart.reference()->frames());
    EXPECT_GT(cut, 250);
    EXPECT_EQ(chart.referenceOffset(), 0);
    EXPECT_EQ(chart.readoutAt(1000), readout);

    // Aligned at the first pull of each: the dialog's second choices.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        const auto boxes = dialog->findChildren<QComboBox*>();
        ASSERT_EQ(boxes.size(), 2);
        for (QComboBox* box : boxes) {
            EXPECT_EQ(box->count(), 3);  // the first frame and two pulls
            box->setCurrentIndex(1);
        }
        dialog->accept();
    });
    answer.start(5);
    ASSERT_TRUE(chooseFromChartMenu(chart, QStringLiteral("Совместить сравнение...")));
    answer.stop();
    EXPECT_EQ(chart.referenceOffset(), cut);

    chart.setXRange(1000, 1100);
    for (const int series : {decoder::kSpeedOddSeries, decoder::kAngleSeries}) {
        const auto& shown = chart.lines().line(series).points;
        const auto& behind = chart.referenceLines().line(series).points;
        ASSERT_FALSE(shown.empty());
        ASSERT_EQ(behind.size(), shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(behind[i].x + cut, shown[i].x);
            EXPECT_EQ(behind[i].y, shown[i].y);
        }
        // Paler: nearer the background than the shown line's colour.
        EXPECT_GT(chart.referenceLines().line(series).colour.lightness(),
                  chart.lines().line(series).colour.lightness());
    }
    EXPECT_EQ(chart.readoutAt(1000), readout);

    // The pulls of the run behind, from the pulls window: its own log's, and a row chosen brings
    // that pull, where it is drawn, into view; the cursors stay the shown log's.
    ASSERT_TRUE(chooseFromChartMenu(chart, QStringLiteral("Разгоны...")));
    auto* pulls = window->findChild<ui::PullsWindow*>();
    ASSERT_NE(pulls, nullptr);
    pulls->cmbScope->setCurrentIndex(ui::PullsWindow::kComparedLog);
    const auto behindPulls = pullsOfLog(shortened, 3000, 7000);
    ASSERT_EQ(behindPulls.size(), 2u);
    expectTableHolds(*pulls, behindPulls);
    pulls->tblPulls->setCurrentCell(1, 0);
    EXPECT_LT(chart.axisX()->min(), behindPulls[1].startSample + cut);
    EXPECT_GT(chart.axisX()->max(), behindPulls[1].endSample + cut);
    EXPECT_GT(chart.axisX()->min(), behindPulls[0].endSample + cut);
    EXPECT_TRUE(chart.tools().cursors().empty());

    // Against time the pulls stay one over the other: the run behind starts `cut` frames later,
    // so it moves by their time.
    chart.setTimeAxis(true);
    EXPECT_EQ(chart.referenceOffset(), *chart.model().secondsAt(std::int64_t(cut)));
    // Ends between frames, where neither log's rounding can move a frame across them.
    const auto between = [&](std::int64_t s) {
        return (*chart.model().secondsAt(s) + *chart.model().secondsAt(s + 1)) / 2;
    };
    chart.setXRange(between(1000), between(1100));
    for (const int series : {decoder::kSpeedOddSeries, decoder::kAngleSeries}) {
        const auto& shown = chart.lines().line(series).points;
        const auto& behind = chart.referenceLines().line(series).points;
        ASSERT_EQ(behind.size(), shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_NEAR(behind[i].x + chart.referenceOffset(), shown[i].x, 1e-9);
            EXPECT_EQ(behind[i].y, shown[i].y);
        }
    }
    chart.setTimeAxis(false);

    // The curve window draws the compared run's mean too and says how far apart the means lie.
    ui::CurveWindow* curve = openCurve();
    ASSERT_NE(curve, nullptr);
    ASSERT_TRUE(waitFor([&] { return !curve->building(); }));
    ASSERT_TRUE(curve->referenceBins().has_value());
    expectSameBins(*curve->referenceBins(), curveOfLog(shortened, 100));
    EXPECT_EQ(curve->lines().referenceMean().size(), qsizetype(curve->referenceBins()->size()));
    EXPECT_TRUE(curve->lblSummary->text().contains(QStringLiteral("Разница средних")))
        << curve->lblSummary->text().toStdString();

    // The compared log rewritten on disk: its changed stretch is left out and said in the plot as
    // the compared log's, never as the shown one's.
    bool shownToldChanged = false;
    QObject::connect(&chart, &ui::MeasurementChart::logChanged, [&] { shownToldChanged = true; });
    {
        std::vector<char> rewritten(bytes.begin() + 9 * 300, bytes.end());
        std::fill(rewritten.begin() + 9000, rewritten.begin() + 18000, char(0x11));
        std::ofstream(shortened, std::ios::binary | std::ios::in)
            .write(rewritten.data(), std::streamsize(rewritten.size()));
    }
    chart.setXRange(1000 + cut, 2100 + cut);
    EXPECT_TRUE(chart.referenceLogChanged());
    EXPECT_TRUE(chart.tools().notes().text().contains(QStringLiteral("Сравниваемый лог изменился")))
        << chart.tools().notes().text().toStdString();
    EXPECT_FALSE(chart.model().logChanged());
    EXPECT_FALSE(shownToldChanged);
    chart.setXRange(1000, 1100);

    // Another replay under it: the alignment was on the frames of the log shown before, so the
    // first frames meet again, on either axis.
    window->replayLog(QString::fromStdString(sample.string()));
    ASSERT_NE(chart.reference(), nullptr);
    EXPECT_EQ(chart.referenceOffset(), 0);
    chart.setTimeAxis(true);
    EXPECT_EQ(chart.referenceOffset(), 0);
    chart.setTimeAxis(false);

    ASSERT_TRUE(chooseFromChartMenu(chart, QStringLiteral("Убрать сравнение")));
    EXPECT_EQ(chart.reference(), nullptr);
    EXPECT_EQ(pulls->tblPulls->rowCount(), 0);
    EXPECT_EQ(pulls->lblSummary->text(), QStringLiteral("Нет сравниваемого лога"));

    EXPECT_TRUE(chart.referenceLines().line(decoder::kAngleSeries).points.empty());
    EXPECT_FALSE(curve->referenceBins().has_value());
    EXPECT_TRUE(curve->lines().referenceMean().isEmpty());

    // A shown run shorter than the one behind (a recording under way): a pull of the run behind
    // past the shown one's end is brought into view all the same.
    const fs::path head = fs::path(dir.path().toStdString()) / "head.dcc";
    std::ofstream(head, std::ios::binary).write(bytes.data(), 9 * 2000);
    window->replayLog(QString::fromStdString(head.string()));
    dialogs->answers->push_back(QString::fromStdString(sample.string()));
    ASSERT_TRUE(chooseFromChartMenu(chart, QStringLiteral("Сравнить с логом...")));
    const auto wholePulls = pullsOfLog(sample, 3000, 7000);
    expectTableHolds(*pulls, wholePulls);
    ASSERT_GT(wholePulls[1].startSample, chart.model().sampleRange().second * 1.5);
    pulls->tblPulls->setCurrentCell(1, 0);
    EXPECT_LT(chart.axisX()->min(), wholePulls[1].startSample);
    EXPECT_GT(chart.axisX()->max(), wholePulls[1].endSample);
}

// Held between two heights, a line still runs exactly where it ran wherever it was between them,
// and nothing of it lies beyond.
TEST(KeepWithin, BetweenTheEdgesTheLineIsUnchangedAndNothingLiesBeyond) {
    std::mt19937 random(4);
    QList<QPointF> line;
    for (int i = 0; i < 400; ++i) {
        const double far = (random() % 2 ? 1 : -1) * double(100 + random() % 2000);
        const double near = double(random() % 200) - 100;
        line.append({10.0 * i, random() % 4 == 0 ? far : near});
    }
    const QList<QPointF> held = ui::keepWithin(line, -100, 100);
    for (const QPointF& p : held) EXPECT_LE(std::abs(p.y()), 100);
    const auto heightAt = [](const QList<QPointF>& l, double x) {
        qsizetype k = 1;
        while (l[k].x() < x) ++k;
        const QPointF a = l[k - 1];
        const QPointF b = l[k];
        return b.x() == a.x() ? b.y() : a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
    };
    int compared = 0;
    for (double x = 0.05; x < line.back().x(); x += 0.37) {
        const double y = heightAt(line, x);
        if (y < -100 || y > 100) continue;
        EXPECT_NEAR(heightAt(held, x), y, 1e-6) << x;
        ++compared;
    }
    EXPECT_GT(compared, 3000);
}
