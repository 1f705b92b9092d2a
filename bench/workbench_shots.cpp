// Pictures of the chart's tools for the README, taken from the real window.
//
//   workbench_shots cursors LOG PNG        replays LOG, cursors A and B on its first pull from
//                                          3000 to 7000 rpm, with the legend and seconds shown
//   workbench_shots live N SECONDS PNG     records COMn for SECONDS (a device or `darvelon-cli
//                                          simulate --port N` must be there), then takes the window
//   workbench_shots pulls LOG PNG PNG2     replays LOG, opens "Разгоны...", chooses its second pull:
//                                          the pulls window in PNG, the main window in PNG2
//   workbench_shots compare LOG REF PNG PNG2
//                                          replays LOG with REF behind it from their first frames:
//                                          the main window in PNG, the curve window in PNG2
//   workbench_shots time LOG PNG PNG2      replays LOG against time, with the legend, cursors A
//                                          and B on its second pull from the pulls window: the
//                                          pull in PNG, the whole run in PNG2
//   workbench_shots plot LOG L T R B PNG   replays LOG and takes the chart with its plot area pinned
//                                          to the pixel edges L, T, R, B (the axes' lines): the
//                                          reference for a window whose fonts laid the plot out
//                                          elsewhere (scripts/windows/check-window.sh)
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "one_file_dialogs.h"
#include "ui/chart/chart_tools.h"
#include "ui/chart/measurement_chart.h"
#include "ui/curve/curve_window.h"
#include "ui/pulls/pulls_window.h"
#include "ui/window/upr_zagig.h"

using namespace darvelon;

namespace {

// The first frame at or above `from` rpm after one below it, and the first after that at or
// above `to` rpm (or the fastest frame of the pull when it stops short of `to`).
std::optional<std::pair<std::int64_t, std::int64_t>> findPull(const plot::ChartModel& model, double from, double to) {
    struct Search final : decoder::FrameSink {
        double from, to;
        std::optional<std::int64_t> a, b, below;
        decoder::Frame fastest;
        void frame(const decoder::Frame& f) override {
            if (b) return;
            if (!a) {
                if (f.speedRpm < from) below = f.sample;
                else if (below) a = f.sample, fastest = f;
                return;
            }
            if (f.speedRpm > fastest.speedRpm) fastest = f;
            if (f.speedRpm >= to) b = f.sample;
        }
    } search;
    search.from = from;
    search.to = to;
    model.forEachFrame(-1e18, 1e18, search);
    if (!search.a) return std::nullopt;
    return std::pair{*search.a, search.b.value_or(search.fastest.sample)};
}

void waitMs(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget& window, const char* png) {
    waitMs(300);
    if (!window.grab().save(png, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", png);
        return false;
    }
    return true;
}

int cursors(const char* log, const char* png) {
    ui::TfrmUprZagig window(std::make_unique<bench::OneFileDialogs>(QString::fromLocal8Bit(log)));
    window.show();
    window.btnOpenFile->click();
    ui::MeasurementChart& chart = *window.Chart1;
    const auto pull = findPull(chart.model(), 3000, 7000);
    if (!pull) {
        std::fprintf(stderr, "no pull from 3000 rpm in %s\n", log);
        return 1;
    }
    const auto [a, b] = *pull;
    const double margin = double(b - a) * 0.25;
    chart.setXRange(double(a) - margin, double(b) + margin);
    ui::ChartTools& tools = chart.tools();
    tools.setLegendShown(true);
    tools.setSecondsAxis(true);
    const QRectF area = chart.chart()->plotArea();
    const auto at = [&](std::int64_t sample) {
        const double x0 = chart.axisX()->min();
        const double x1 = chart.axisX()->max();
        return QPointF(area.left() + (double(sample) - x0) / (x1 - x0) * area.width(), area.center().y());
    };
    tools.placeCursor(ui::ChartCursors::Cursor::A, at(a));
    tools.placeCursor(ui::ChartCursors::Cursor::B, at(b));
    return save(window, png) ? 0 : 1;
}

// Answers the file dialogs with the given names in turn, then with nothing.
class NamesInTurn : public ui::FileDialogs {
public:
    explicit NamesInTurn(QStringList names) : m_names(std::move(names)) {}
    QString ask(ui::FileDialogKind, QWidget*, const QString&, const QString&, const QString&) override {
        return m_names.isEmpty() ? QString() : m_names.takeFirst();
    }

private:
    QStringList m_names;
};

int pulls(const char* log, const char* png, const char* windowPng) {
    ui::TfrmUprZagig window(std::make_unique<bench::OneFileDialogs>(QString::fromLocal8Bit(log)));
    window.show();
    window.btnOpenFile->click();
    emit window.Chart1->pullsRequested();
    auto* list = window.findChild<ui::PullsWindow*>();
    if (!list || list->tblPulls->rowCount() < 2) {
        std::fprintf(stderr, "fewer than two pulls in %s\n", log);
        return 1;
    }
    list->tblPulls->setCurrentCell(1, 0);
    window.Chart1->tools().setLegendShown(true);
    return save(*list, png) && save(window, windowPng) ? 0 : 1;
}

int againstTime(const char* log, const char* png, const char* wholePng) {
    ui::TfrmUprZagig window(std::make_unique<bench::OneFileDialogs>(QString::fromLocal8Bit(log)));
    window.show();
    window.btnOpenFile->click();
    ui::MeasurementChart& chart = *window.Chart1;
    chart.tools().setTimeAxis(true);
    chart.tools().setLegendShown(true);
    emit chart.pullsRequested();
    auto* list = window.findChild<ui::PullsWindow*>();
    if (!list || list->tblPulls->rowCount() < 2) {
        std::fprintf(stderr, "fewer than two pulls in %s\n", log);
        return 1;
    }
    list->tblPulls->setCurrentCell(1, 0);
    list->hide();
    if (!save(window, png)) return 1;
    chart.resetView();
    return save(window, wholePng) ? 0 : 1;
}

int compare(const char* log, const char* reference, const char* png, const char* curvePng) {
    ui::TfrmUprZagig window(
        std::make_unique<NamesInTurn>(QStringList{QString::fromLocal8Bit(log), QString::fromLocal8Bit(reference)}));
    window.show();
    window.btnOpenFile->click();
    ui::MeasurementChart& chart = *window.Chart1;
    emit chart.compareRequested();
    if (!chart.reference()) {
        std::fprintf(stderr, "cannot compare with %s\n", reference);
        return 1;
    }
    chart.tools().setLegendShown(true);
    if (!save(window, png)) return 1;
    emit chart.curveRequested();
    auto* curve = window.findChild<ui::CurveWindow*>();
    if (!curve) return 1;
    while (curve->building()) waitMs(50);
    return save(*curve, curvePng) ? 0 : 1;
}

int live(int port, int seconds, const char* png) {
    const auto log = std::filesystem::temp_directory_path() / "darvelon-live-status.dcc";
    ui::TfrmUprZagig window(std::make_unique<bench::OneFileDialogs>(QString::fromStdString(log.string())));
    window.show();
    window.edtPortNumber->setText(QString::number(port));
    window.btnOpenPort->click();
    if (!window.recording()) {
        std::fprintf(stderr, "could not record COM%d\n", port);
        return 1;
    }
    waitMs(seconds * 1000);
    const bool saved = save(window, png);
    window.btnOpenPort->click();
    std::filesystem::remove(log);
    return saved ? 0 : 1;
}

int pinnedPlot(const char* log, const std::array<double, 4>& edges, const char* png) {
    ui::TfrmUprZagig window(std::make_unique<bench::OneFileDialogs>(QString::fromLocal8Bit(log)));
    window.show();
    window.btnOpenFile->click();
    ui::MeasurementChart& chart = *window.Chart1;
    const auto [left, top, right, bottom] = edges;
    chart.chart()->setFixedPlotArea(QRectF(QPointF(left, top), QPointF(right, bottom)));
    chart.refreshNow();
    waitMs(300);
    if (!chart.snapshot().save(png, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", png);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "cursors" && argc == 4) return cursors(argv[2], argv[3]);
    if (what == "live" && argc == 5) return live(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    if (what == "pulls" && argc == 5) return pulls(argv[2], argv[3], argv[4]);
    if (what == "time" && argc == 5) return againstTime(argv[2], argv[3], argv[4]);
    if (what == "compare" && argc == 6) return compare(argv[2], argv[3], argv[4], argv[5]);
    if (what == "plot" && argc == 8)
        return pinnedPlot(argv[2], {std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6])},
                          argv[7]);
    std::fprintf(stderr,
                 "usage: %s cursors LOG PNG | pulls LOG PNG PNG2 | time LOG PNG PNG2 | compare LOG REF PNG PNG2 | "
                 "live N SECONDS PNG"
                 " | plot LOG L T R B PNG\n",
                 argv[0]);
    return 100;
}
