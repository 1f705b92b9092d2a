/*
 * Builds a dialog that searches frames for pulls through the Frames callback and lists them in a
 * table. Speed edits and view moves restart a single-shot timer, so a burst of requests makes one
 * search, while new frames of a recording start the timer only when it is idle. The whole log's
 * search keeps its PullFinder and next sample between runs and goes on from there while the
 * generation stays the same; any other scope, a speed change or a failed read starts over.
 * Choosing a row emits the pull's samples, with m_choosing set so that the view move it causes
 * searches nothing.
 */
#include "ui/pulls/pulls_window.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/log_changed.h"

namespace darvelon::ui {

namespace {

constexpr int kMaxRpm = 1'000'000;

QSpinBox* speedBox(int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(0, kMaxRpm);
    box->setSingleStep(100);
    box->setValue(value);
    box->setSuffix(QStringLiteral(" об/мин"));
    return box;
}

}  // namespace

PullsWindow::PullsWindow(Frames frames, Generation generation, QWidget* parent)
    : QDialog(parent), m_frames(std::move(frames)), m_generation(std::move(generation)) {
    setObjectName("PullsWindow");
    setWindowTitle(QStringLiteral("Разгоны"));
    cmbScope = new QComboBox(this);
    cmbScope->setObjectName("cmbScope");
    // The item order must match kWholeLog, kVisibleRange and kComparedLog, since the current index
    // is compared with them.
    cmbScope->addItems(
        {QStringLiteral("Весь лог"), QStringLiteral("Видимый участок"), QStringLiteral("Сравниваемый лог")});
    spnLow = speedBox(int(analysis::kDefaultPullLowRpm), this);
    spnLow->setObjectName("spnLow");
    spnHigh = speedBox(int(analysis::kDefaultPullHighRpm), this);
    spnHigh->setObjectName("spnHigh");
    // Seven columns, the same count fillTable writes for each row.
    tblPulls = new QTableWidget(0, 7, this);
    tblPulls->setObjectName("tblPulls");
    tblPulls->setHorizontalHeaderLabels({QStringLiteral("Начало, отсчёт"), QStringLiteral("Конец, отсчёт"),
                                         QStringLiteral("Длительность, с"), QStringLiteral("Обороты в начале"),
                                         QStringLiteral("Обороты в конце"), QStringLiteral("Темп, об/мин/с"),
                                         QStringLiteral("Угол, °")});
    tblPulls->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPulls->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblPulls->setSelectionMode(QAbstractItemView::SingleSelection);
    tblPulls->verticalHeader()->hide();
    tblPulls->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName("lblSummary");

    auto* controls = new QHBoxLayout;
    controls->addWidget(cmbScope);
    controls->addWidget(new QLabel(QStringLiteral("от"), this));
    controls->addWidget(spnLow);
    controls->addWidget(new QLabel(QStringLiteral("до"), this));
    controls->addWidget(spnHigh);
    controls->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(tblPulls);
    layout->addWidget(lblSummary);
    resize(760, 360);

    m_searchSoon.setSingleShot(true);
    m_searchSoon.setInterval(kCoalesceMs);
    connect(&m_searchSoon, &QTimer::timeout, this, &PullsWindow::searchOn);
    // Choosing a scope searches afresh at once, without the coalescing timer.
    connect(cmbScope, &QComboBox::currentIndexChanged, this, &PullsWindow::search);
    // Typing a speed digit by digit makes one search.
    const auto speedsChanged = [this] {
        // The finder so far was built with the old speeds, so it is dropped. While the window is
        // hidden no timer starts, and the next show searches anyway.
        m_searched.reset();
        if (isVisible()) m_searchSoon.start(kCoalesceMs);
    };
    connect(spnLow, &QSpinBox::valueChanged, this, speedsChanged);
    connect(spnHigh, &QSpinBox::valueChanged, this, speedsChanged);
    connect(tblPulls, &QTableWidget::currentCellChanged, this, [this](int row) {
        // Row -1 (no current cell) and any row not backed by m_pulls emit nothing.
        if (row < 0 || std::size_t(row) >= m_pulls.size()) return;
        // m_choosing is true only while the signal is being emitted, so a viewChanged reached from
        // a receiver during the emit skips the search.
        const QScopedValueRollback choosing(m_choosing, true);
        const analysis::Pull& p = m_pulls[std::size_t(row)];
        if (cmbScope->currentIndex() == kComparedLog) emit comparedPullChosen(p.startSample, p.endSample);
        else emit pullChosen(p.startSample, p.endSample);
    });
}

void PullsWindow::framesChanged() {
    // Not restarted by every batch, or a recording would never let it run. The run compared
    // does not grow.
    if (cmbScope->currentIndex() == kComparedLog) return;
    // A timer that is already running is left to fire, so a steady stream of batches still gives
    // one search a second.
    if (isVisible() && !m_searchSoon.isActive()) m_searchSoon.start(kLiveSearchMs);
}

void PullsWindow::referenceChanged() {
    // The compared run itself may have come, gone or changed, so the search is made afresh at once
    // rather than on the timer.
    if (cmbScope->currentIndex() == kComparedLog && isVisible()) search();
}

void PullsWindow::viewChanged() {
    if (cmbScope->currentIndex() != kVisibleRange || m_choosing || !isVisible()) return;
    m_searchSoon.start(kCoalesceMs);
}

void PullsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Every show searches afresh, because changes made while the window was hidden started no
    // timer.
    search();
}

void PullsWindow::search() {
    m_searched.reset();
    searchOn();
}

void PullsWindow::searchOn() {
    m_searchSoon.stop();
    // Equal speeds are refused too: for example, 3000 to 3000 empties the table and shows this
    // text.
    if (spnLow->value() >= spnHigh->value()) {
        m_searched.reset();
        m_pulls.clear();
        fillTable(true);
        lblSummary->setText(QStringLiteral("Нижние обороты должны быть ниже верхних"));
        return;
    }
    const int scope = cmbScope->currentIndex();
    // The whole log's search goes on from where it stopped, unless the frames started over; the
    // view's and the run compared's are made afresh.
    if (scope != kWholeLog || m_searchedGeneration != m_generation()) m_searched.reset();
    if (!m_searched) {
        m_searched.emplace();
        // The finder takes the current speeds. The generation is recorded so that a later restart
        // of the chart's frames forces a fresh search.
        m_searched->finder = analysis::PullFinder(spnLow->value(), spnHigh->value());
        m_searchedGeneration = m_generation();
    }
    // A day of frames searched afresh takes about a second.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A fresh Searched starts at minus infinity and so asks for every frame. After that its
    // frame() keeps nextSample one past the last sample seen, so only newer frames are handed
    // over.
    const Read read = m_frames(scope, m_searched->nextSample, *m_searched);
    QGuiApplication::restoreOverrideCursor();
    // A Changed or NoLog read discards both the pulls and the search so far, so the next search
    // does not continue from a stretch that failed.
    const bool intact = read == Read::Done;
    m_pulls = intact ? m_searched->finder.pulls() : std::vector<analysis::Pull>{};
    if (!intact) m_searched.reset();
    // A NoLog read still passes true, so fillTable writes a pull count of zero, which the line
    // below then replaces.
    fillTable(read != Read::Changed);
    if (read == Read::NoLog) lblSummary->setText(QStringLiteral("Нет сравниваемого лога"));
}

void PullsWindow::fillTable(bool intact) {
    // The pull chosen before stays chosen where it is found again.
    const QSignalBlocker quiet(tblPulls);
    // Signals stay blocked for the whole rebuild, so clearing and reselecting the current cell
    // emits no pull choice. The old choice is matched by the text of its start sample in column 0.
    const int chosenRow = tblPulls->currentRow();
    const QString chosenStart =
        chosenRow >= 0 && tblPulls->item(chosenRow, 0) ? tblPulls->item(chosenRow, 0)->text() : QString();
    tblPulls->clearSelection();
    // With the current cell cleared first, a pull that is no longer found leaves no row chosen.
    tblPulls->setCurrentCell(-1, -1);
    tblPulls->setRowCount(int(m_pulls.size()));
    for (int row = 0; row < int(m_pulls.size()); ++row) {
        const analysis::Pull& p = m_pulls[std::size_t(row)];
        const QString cells[] = {QString::number(p.startSample),         QString::number(p.endSample),
                                 QString::number(p.seconds(), 'f', 3),   QString::number(p.speedStartRpm, 'f', 0),
                                 QString::number(p.speedEndRpm, 'f', 0), QString::number(p.rpmPerSecond(), 'f', 0),
                                 QString::number(p.angleMeanDeg, 'f', 2)};
        for (int column = 0; column < 7; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tblPulls->setItem(row, column, item);
        }
        // If two rows share the start text, the later one ends up current.
        if (cells[0] == chosenStart) tblPulls->setCurrentCell(row, 0);
    }
    // When the read was not intact the table is left empty, because searchOn has already cleared
    // m_pulls.
    lblSummary->setText(intact ? QStringLiteral("Разгонов: %1").arg(m_pulls.size()) : kLogChangedText);
}

}  // namespace darvelon::ui
