// Another run's log drawn behind the shown one: read once into an index of its own, read back
// from its file like the shown log, and aligned at the first frames or at a pull of each.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <filesystem>

#include "analysis/pulls.h"
#include "decoder/log_reader.h"
#include "decoder/zero_divide.h"
#include "plot/log_bytes.h"
#include "ui/chart/measurement_chart.h"
#include "ui/log_pass_aside.h"
#include "ui/pulls/pulls_window.h"
#include "ui/window/upr_zagig.h"

namespace darvelon::ui {

namespace {

// "Первый кадр", then the pulls between the speeds, each as where it starts; the sample to align
// at for each item. A log that no longer reads back offers its first frame alone.
QComboBox* alignmentChoices(const plot::ChartModel& model, std::pair<double, double> speeds,
                            std::vector<double>& samples, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->addItem(QStringLiteral("Первый кадр"));
    samples = {model.sampleRange().first};
    analysis::PullFinder finder(speeds.first, speeds.second);
    const auto [first, last] = model.sampleRange();
    if (!model.forEachFrame(first, last, finder)) return box;
    int number = 0;
    for (const analysis::Pull& p : finder.pulls()) {
        QString text = QStringLiteral("Разгон %1: отсчёт %2").arg(++number).arg(p.startSample);
        if (const auto seconds = model.secondsAt(p.startSample))
            text += QStringLiteral(", %1 с").arg(*seconds, 0, 'f', 1);
        box->addItem(text);
        samples.push_back(p.startSample);
    }
    return box;
}

}  // namespace

void TfrmUprZagig::compareWithLog() {
    const QString name = askFile(FileDialogKind::Open, kLogFilter, m_lastCompareName);
    if (name.isEmpty()) return;
    decoder::LogReader log(std::filesystem::path(name.toStdU16String()));
    decoder::TFrameDecoder decoder;
    decoder.resetForReplay();
    bool toggle = false;
    plot::FrameIndex index;
    index.reset(decoder, toggle, plot::FrameIndex::Keep::IndexOnly);
    // Read on a thread of its own, as a replay is: the window goes on answering, a recording
    // goes on into the shown log, and a long log can be given up ("Отмена").
    const LogPassAside pass =
        decodeLogAside(this, log, decoder, toggle, index, QStringLiteral("Чтение сравниваемого лога..."));
    if (pass.failure) std::rethrow_exception(pass.failure);
    if (pass.cancelled) return;
    // Read back through the very handle the pass read, as the shown log is.
    Chart1->setReference(std::move(index), std::make_unique<plot::LogFileBytes>(log.takeFile()));
    if (pass.outcome.zeroPeriod) throw decoder::EZeroDivide();
}

void TfrmUprZagig::alignComparison() {
    const plot::ChartModel* reference = Chart1->reference();
    if (!reference) return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Совместить сравнение"));
    // The pulls as the pulls window finds them, with its speeds once it has been opened.
    std::pair<double, double> speeds{analysis::kDefaultPullLowRpm, analysis::kDefaultPullHighRpm};
    if (m_pullsWindow && m_pullsWindow->spnLow->value() < m_pullsWindow->spnHigh->value())
        speeds = {m_pullsWindow->spnLow->value(), m_pullsWindow->spnHigh->value()};
    std::vector<double> shownAt;
    std::vector<double> referenceAt;
    QComboBox* shown = alignmentChoices(Chart1->model(), speeds, shownAt, &dialog);
    QComboBox* behind = alignmentChoices(*reference, speeds, referenceAt, &dialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Показанный лог:"), shown);
    form->addRow(QStringLiteral("Сравниваемый лог:"), behind);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    Chart1->alignReference(std::int64_t(shownAt[std::size_t(shown->currentIndex())]),
                           std::int64_t(referenceAt[std::size_t(behind->currentIndex())]));
}

}  // namespace darvelon::ui
