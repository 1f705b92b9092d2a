#include "ui/pulls/pulls_window.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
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

PullsWindow::PullsWindow(Frames frames, QWidget* parent) : QDialog(parent), m_frames(std::move(frames)) {
    setObjectName("PullsWindow");
    setWindowTitle(QStringLiteral("Разгоны"));
    cmbScope = new QComboBox(this);
    cmbScope->setObjectName("cmbScope");
    cmbScope->addItems({QStringLiteral("Весь лог"), QStringLiteral("Видимый участок")});
    spnLow = speedBox(int(analysis::kDefaultPullLowRpm), this);
    spnLow->setObjectName("spnLow");
    spnHigh = speedBox(int(analysis::kDefaultPullHighRpm), this);
    spnHigh->setObjectName("spnHigh");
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
    connect(&m_searchSoon, &QTimer::timeout, this, &PullsWindow::search);
    connect(cmbScope, &QComboBox::currentIndexChanged, this, &PullsWindow::search);
    connect(spnLow, &QSpinBox::valueChanged, this, &PullsWindow::framesChanged);
    connect(spnHigh, &QSpinBox::valueChanged, this, &PullsWindow::framesChanged);
    connect(tblPulls, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && std::size_t(row) < m_pulls.size())
            emit pullChosen(m_pulls[std::size_t(row)].startSample, m_pulls[std::size_t(row)].endSample);
    });
}

void PullsWindow::framesChanged() {
    if (isVisible()) m_searchSoon.start();
}

void PullsWindow::viewChanged() {
    if (cmbScope->currentIndex() == kVisibleRange) framesChanged();
}

void PullsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    search();
}

void PullsWindow::search() {
    m_searchSoon.stop();
    m_pulls.clear();
    if (spnLow->value() >= spnHigh->value()) {
        fillTable();
        lblSummary->setText(QStringLiteral("Нижние обороты должны быть ниже верхних"));
        return;
    }
    analysis::PullFinder finder(spnLow->value(), spnHigh->value());
    // A day of frames takes about a second.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool intact = m_frames(cmbScope->currentIndex() == kVisibleRange, finder);
    QGuiApplication::restoreOverrideCursor();
    if (intact) m_pulls = finder.pulls();
    fillTable();
    lblSummary->setText(intact ? QStringLiteral("Разгонов: %1").arg(m_pulls.size()) : kLogChangedText);
}

void PullsWindow::fillTable() {
    // The pull chosen before stays chosen where it is found again.
    const QSignalBlocker quiet(tblPulls);
    const int chosenRow = tblPulls->currentRow();
    const QString chosenStart =
        chosenRow >= 0 && tblPulls->item(chosenRow, 0) ? tblPulls->item(chosenRow, 0)->text() : QString();
    tblPulls->clearSelection();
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
        if (cells[0] == chosenStart) tblPulls->setCurrentCell(row, 0);
    }
}

}  // namespace darvelon::ui
