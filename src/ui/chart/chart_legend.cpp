/*
 * Builds the legend from a fixed list of the four plotted series, keeping only those the chart's
 * PlotLines marks as shown, each row in its line's colour. When the chart has a reference log, a
 * closing row notes that the paler lines are the compared log.
 */
#include "ui/chart/chart_legend.h"

#include "decoder/plot_target.h"
#include "ui/chart/measurement_chart.h"
#include "ui/chart/plot_lines.h"

namespace darvelon::ui {

std::vector<OverlayPanel::Row> legendRows(const MeasurementChart& chart) {
    // The two speed lines together: one quantity, split between alternate frames, told apart.
    const std::pair<int, const char16_t*> lines[] = {{decoder::kSpeedOddSeries, u"Обороты, нечётные кадры"},
                                                     {decoder::kSpeedEvenSeries, u"Обороты, чётные кадры"},
                                                     {decoder::kAngleSeries, u"Угол x100, °"},
                                                     {decoder::kAuxSeries, u"Доп. x10"}};
    std::vector<OverlayPanel::Row> rows;
    for (const auto& [index, name] : lines) {
        const PlotLines::Line& line = chart.lines().line(index);
        // Hidden lines get no row, so with every line hidden and no reference the list is empty.
        if (line.shown) rows.push_back({{QString::fromUtf16(name)}, line.colour});
    }
    if (chart.reference()) rows.push_back({{QStringLiteral("Бледнее: сравниваемый лог")}, {}});
    return rows;
}

}  // namespace darvelon::ui
