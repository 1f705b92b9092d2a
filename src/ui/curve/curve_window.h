#pragma once
// A second window: the angle against engine speed. Every frame is a light mark (one density
// image, whatever the number of frames), every speed bin its mean angle as a line and its
// lowest..highest angle as a band. The frames come from a source the owner hands in; changes
// are picked up on a clock, never frame by frame. Many frames are read on a thread of their own
// while both windows go on handling their events. Nothing is kept between runs.
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "analysis/curve_picture.h"
#include "decoder/frame.h"
#include "ui/file_dialogs.h"

class QComboBox;
class QLabel;
class QPushButton;
class QDoubleSpinBox;

namespace darvelon::ui {

class CurveDensity;
class CurveLines;
class OpeningProgress;
class PlotView;
class ValueAxis;

class CurveWindow : public QWidget {
    Q_OBJECT
public:
    // Some of the chart's frames, to be read once or more, from any thread.
    enum class Read {
        Done,
        Stopped,  // a stop request, or the chart started over
        Refused,  // some of the frames no longer read back from their log
    };
    struct Frames {
        // Hands `sink` the frames in order.
        std::function<Read(decoder::FrameSink& sink, std::stop_token stop)> read;
        std::uint64_t count = 0;       // how many, for the progress shown
        std::uint64_t generation = 0;  // the chart's (see ChartModel), to know when it starts over
    };
    // The frames of the whole log from sample `fromSample` on, or those of the chart's visible
    // range; called on the window's thread.
    using FrameSource = std::function<Frames(bool visibleOnly, double fromSample)>;
    // From this many frames on, the curve is built on a thread of its own.
    static constexpr std::uint64_t kBuildApartFrames = 200'000;
    // Live data rebuilds the curve at most twice a second.
    static constexpr int kRebuildIntervalMs = 500;
    enum Scope { kWholeLog = 0, kVisibleRange = 1 };

    // Another run's curve at a bin width, or nothing when no run is compared; called on the
    // window's thread.
    using ReferenceSource = std::function<std::optional<std::vector<analysis::CurveBin>>(double binRpm)>;

    // `dialogs` must outlive the window's use of it (the owner's, for a child window).
    CurveWindow(FrameSource source, FileDialogs& dialogs, QWidget* parent = nullptr);

    QDoubleSpinBox* spnBin;
    QComboBox* cmbScope;
    QPushButton* btnExport;
    QLabel* lblSummary;
    PlotView* chartView;

    // The table as shown.
    const std::vector<analysis::CurveBin>& bins() const { return m_bins; }
    std::uint64_t rebuildCount() const { return m_rebuildCount; }
    // The mean line and the band as drawn.
    const CurveLines& lines() const { return *m_lines; }
    CurveDensity* density() const { return m_density; }
    // A build on its own thread is under way.
    bool building() const { return m_build.joinable(); }
    std::uint64_t doubtfulFrames() const { return m_doubtful; }
    // What the window holds for its picture, whatever the number of frames.
    std::size_t memoryBytes() const;
    ValueAxis* axisX() const;
    ValueAxis* axisY() const;

    // Reads the source again at once (a control changed, or in tests); many frames are read on a
    // thread of their own and shown when done.
    void rebuildNow();
    // Ends a build under way; the window keeps what it showed before.
    void cancelBuild();

    void setReferenceSource(ReferenceSource source);
    // The compared run's curve as shown; empty without one.
    const std::optional<std::vector<analysis::CurveBin>>& referenceBins() const { return m_referenceBins; }

public slots:
    // Another run came to be compared, or went.
    void referenceChanged();
    // New frames arrived, or the log was cleared.
    void framesChanged();
    // The chart's visible range moved; only the visible scope cares.
    void viewChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Built {
        std::shared_ptr<analysis::CurvePicture> picture;
        QImage density;  // rendered where it was built
        Read read = Read::Done;
        std::optional<std::int32_t> last;  // the last frame's sample
    };
    // Both passes over `frames` into a new picture, on whichever thread.
    static Built build(const Frames& frames, double binRpm, std::stop_token stop, std::atomic<std::uint64_t>& done);
    void showBuilt(Built built, const Frames& frames);
    void scheduleRebuild();
    // Live frames of the whole log: only those the curve has not taken yet.
    void takeNewFrames();
    void showTable();
    void exportCsv();

    FrameSource m_source;
    FileDialogs& m_dialogs;
    CurveLines* m_lines;      // owned by the frame
    CurveDensity* m_density;  // owned by the frame
    QTimer m_rebuildTimer;
    bool m_stale = true;
    bool m_onlyNewFrames = false;  // the next rebuild may take up just the new frames
    std::shared_ptr<analysis::CurvePicture> m_picture;
    std::uint64_t m_generation = 0;
    std::uint64_t m_doubtful = 0;
    std::atomic<std::uint64_t> m_buildDone{0};
    std::unique_ptr<OpeningProgress> m_progress;
    bool m_exportWhenBuilt = false;
    std::uint64_t m_buildSerial = 0;  // a build's result counts only while it is the latest
    double m_nextSample = 0;
    std::vector<analysis::CurveBin> m_bins;
    ReferenceSource m_referenceSource;
    std::optional<std::vector<analysis::CurveBin>> m_referenceBins;
    double m_referenceBinRpm = 0;  // of the bins held; 0 when they are to be taken again
    std::uint64_t m_frames = 0;
    bool m_refused = false;  // the frames' log changed on disk: no curve from part of them
    std::uint64_t m_rebuildCount = 0;
    QString m_lastCsvName;
    std::jthread m_build;  // last: stopped and joined before anything it uses goes
};

}  // namespace darvelon::ui
