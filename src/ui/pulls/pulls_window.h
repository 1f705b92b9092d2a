#pragma once
// The pulls of the shown log, found by themselves ("Разгоны..." in the chart's menu): a table of
// every climb from the low speed to the high one, over the whole log or the range in view, the
// two speeds editable. Choosing a row asks for cursors A and B on that pull and the pull in view.
#include <QDialog>
#include <QTimer>
#include <functional>
#include <vector>

#include "analysis/pulls.h"

class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;

namespace darvelon::ui {

class PullsWindow : public QDialog {
    Q_OBJECT
public:
    // Hands the sink the chart's frames, all of them or those in view; false when a stretch of
    // them no longer reads back from its log.
    using Frames = std::function<bool(bool visibleOnly, decoder::FrameSink& sink)>;
    static constexpr int kWholeLog = 0;
    static constexpr int kVisibleRange = 1;
    // Requests within this of one another make one search.
    static constexpr int kCoalesceMs = 150;

    PullsWindow(Frames frames, QWidget* parent);

    const std::vector<analysis::Pull>& pulls() const { return m_pulls; }

    QComboBox* cmbScope;
    QSpinBox* spnLow;
    QSpinBox* spnHigh;
    QTableWidget* tblPulls;
    QLabel* lblSummary;

public slots:
    // Searches again soon: the frames, the view or the speeds changed.
    void framesChanged();
    void viewChanged();
    // Searches now.
    void search();

signals:
    void pullChosen(std::int32_t startSample, std::int32_t endSample);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillTable();

    Frames m_frames;
    QTimer m_searchSoon;
    std::vector<analysis::Pull> m_pulls;
};

}  // namespace darvelon::ui
