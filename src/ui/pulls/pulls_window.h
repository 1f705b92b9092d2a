#pragma once
// The pulls of the shown log, found by themselves ("Разгоны..." in the chart's menu): a table of
// every climb from the low speed to the high one, over the whole log or the range in view, or of
// the run compared behind it, the two speeds editable. Choosing a row of the shown log asks for
// cursors A and B on that pull and the pull in view; of the run behind, for its pull in view.
#include <QDialog>
#include <QTimer>
#include <functional>
#include <limits>
#include <optional>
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
    static constexpr int kWholeLog = 0;
    static constexpr int kVisibleRange = 1;
    static constexpr int kComparedLog = 2;
    enum class Read { Done, Changed, NoLog };
    // Hands the sink the frames of `scope` from sample `fromSample` on: the shown log whole, the
    // range in view, or the run compared; Changed when a stretch of them no longer reads back
    // from its log, NoLog when no run is compared.
    using Frames = std::function<Read(int scope, double fromSample, decoder::FrameSink& sink)>;
    // Changes whenever the chart's frames start over.
    using Generation = std::function<std::uint64_t()>;
    // Requests within this of one another make one search; new frames of a recording are taken
    // up at most this often, and only they are searched.
    static constexpr int kCoalesceMs = 150;
    static constexpr int kLiveSearchMs = 1000;

    PullsWindow(Frames frames, Generation generation, QWidget* parent);

    const std::vector<analysis::Pull>& pulls() const { return m_pulls; }

    QComboBox* cmbScope;
    QSpinBox* spnLow;
    QSpinBox* spnHigh;
    QTableWidget* tblPulls;
    QLabel* lblSummary;

public slots:
    // New frames, or the chart started over: searched on the live clock.
    void framesChanged();
    // The view moved: searched again soon when the scope is the view.
    void viewChanged();
    // A run came to be compared, went, or was found changed.
    void referenceChanged();
    // Searches the frames afresh now.
    void search();

signals:
    void pullChosen(std::int32_t startSample, std::int32_t endSample);
    void comparedPullChosen(std::int32_t startSample, std::int32_t endSample);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Only the frames not searched yet, when that gives the same pulls as a search afresh.
    void searchOn();
    void fillTable(bool intact);

    struct Searched final : decoder::FrameSink {
        // Spelt out: clang takes a nested class with member initializers for not constructible
        // inside its enclosing class.
        Searched() {}
        analysis::PullFinder finder;
        double nextSample = -std::numeric_limits<double>::infinity();
        void frame(const decoder::Frame& f) override {
            finder.frame(f);
            nextSample = f.sample + 1.0;
        }
    };

    Frames m_frames;
    Generation m_generation;
    QTimer m_searchSoon;
    std::optional<Searched> m_searched;  // the whole log's search so far
    std::uint64_t m_searchedGeneration = 0;
    bool m_choosing = false;  // a pull chosen moves the view; that is no reason to search again
    std::vector<analysis::Pull> m_pulls;
};

}  // namespace darvelon::ui
