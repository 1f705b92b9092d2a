// The window's side of the chart's tools: what needs its dialogs or its recording.
#include <QFileInfo>
#include <filesystem>
#include <fstream>

#include "measure/range_csv.h"
#include "recording/recorder.h"
#include "ui/chart/chart_tools.h"
#include "ui/chart/live_status.h"
#include "ui/chart/measurement_chart.h"
#include "ui/log_changed.h"
#include "ui/message_boxes.h"
#include "ui/window/upr_zagig.h"

namespace darvelon::ui {

void TfrmUprZagig::exportVisibleCsv() {
    const auto [first, last] = Chart1->visibleSamples();
    exportFramesCsv(first, last);
}

void TfrmUprZagig::exportFramesCsv(double x0, double x1) {
    if (Chart1->model().frames() == 0) {
        showNotice(this, QStringLiteral("Нет данных для экспорта"));
        return;
    }
    const QString name =
        askFile(FileDialogKind::Save, QStringLiteral("Таблица CSV *.csv|*.csv|"), m_lastCsvName, QStringLiteral("csv"));
    if (name.isEmpty()) return;
    std::ofstream out(std::filesystem::path(name.toStdU16String()), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot create file \"" + name.toStdString() + "\"");
    const auto rows = measure::exportRangeCsv(Chart1->model(), x0, x1, out);
    out.close();
    if (!rows) {
        // Rows short of a stretch the log no longer holds would pass for the whole range.
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(name.toStdU16String()), ignored);
        showNotice(this, kLogChangedText);
        return;
    }
    if (!out) throw std::runtime_error("Cannot write file \"" + name.toStdString() + "\"");
}

void TfrmUprZagig::watchRecording(const QString& logName) {
    Chart1->tools().liveStatus().start(QFileInfo(logName).fileName(), *LogFile);
}

}  // namespace darvelon::ui
