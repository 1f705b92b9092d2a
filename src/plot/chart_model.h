#pragma once
// The chart's data without a widget: decoded frames in frame indexes over the logs they came
// from (only extremes, decoder checkpoints and checksums in memory; any stretch decodes again
// from its log), or, with no log behind them, as compact records. Usually one log; a replay
// during a recording is followed by the recording's frames from its own log, in sequence.
// Tests check it without any window.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "decoder/frame.h"
#include "decoder/frame_decoder.h"
#include "plot/frame_decimate.h"
#include "plot/frame_index.h"
#include "plot/log_bytes.h"

namespace darvelon::plot {

// The owner's thread adds frames and reads; another thread may read too while it holds
// readLock(), which the owner's changes wait for.
class ChartModel final : public decoder::FrameSink {
public:
    // Frames from here on come from `decoder`, as it stands now, with `toggle`, decoding bytes
    // that `bytes` holds from the decoder's BytesTaken on; with no bytes the frames are kept.
    // Whatever the chart held goes.
    void startFrames(const decoder::TFrameDecoder& decoder, bool toggle, std::unique_ptr<ByteSource> bytes);
    // The same, after the frames the chart holds: they come from another log.
    void continueFrames(const decoder::TFrameDecoder& decoder, bool toggle, std::unique_ptr<ByteSource> bytes);
    // An index built elsewhere (a replay opened off the window's thread) over `bytes`.
    void adoptFrames(FrameIndex index, std::unique_ptr<ByteSource> bytes);
    void frame(const decoder::Frame& f) override;
    void bytesDecoded(std::span<const std::uint8_t> bytes, std::uint64_t at) override;
    void clear();

    // What x stands for: the frame's sample (the default), or seconds since the first frame.
    enum class XAxis { Samples, Seconds };
    void setXAxis(XAxis axis) { m_xAxis = axis; }
    XAxis xAxis() const { return m_xAxis; }
    // The x of the frame at `sample`; empty as secondsAt() is.
    std::optional<double> xOfSample(std::int64_t sample) const;
    // Between frames as between their x: the sample, in parts, at x and the x of a sample in
    // parts, by the two frames around it. Empty beyond the frames or where they no longer read
    // back; on the sample axis x itself.
    std::optional<double> sampleAtX(double x) const;
    std::optional<double> xAtSample(double sample) const;
    // The samples of the first and the last frame whose x lies in [x0, x1]; empty when none do.
    std::optional<std::pair<std::int64_t, std::int64_t>> samplesIn(double x0, double x1) const;

    // The x range the frames cover; {0, 0} when there are none.
    std::pair<double, double> dataXRange() const;
    // The samples of the first and the last frame; {0, 0} when there are none.
    std::pair<double, double> sampleRange() const;
    // The highest y of all frames since the chart was cleared; 0 when none.
    double maxY() const;
    // The four lines for x in [x0, x1] on `columns` pixel columns (see decimateFrames()).
    ViewLines lines(double x0, double x1, int columns, SeriesPoints& out) const;

    // The frame whose x is nearest to x (the later one on a tie); empty when there is none,
    // or when its stretch of the log changed since it was read (`changed` then says so).
    std::optional<decoder::Frame> frameNearest(double x, bool* changed = nullptr) const;
    // The frame at `sample`; empty when there is none or its stretch changed.
    std::optional<decoder::Frame> frameAt(std::int64_t sample) const;
    std::size_t frames() const;
    // Hands `sink` every frame whose sample (not x) lies in [first, last], in order. False when a
    // stretch of them no longer reads back from its log: those were left out.
    bool forEachFrame(double first, double last, decoder::FrameSink& sink) const;
    // Where the frames to take with doubt lie in [x0, x1] (resynced after skipped bytes, or
    // their angle corrected for the counter's wrap): each such frame's sample while the view
    // holds few frames for its `columns` pixel columns, otherwise the middle of each 64-frame
    // block that holds any.
    std::vector<double> doubtfulIn(double x0, double x1, int columns) const;
    // Seconds from the first frame shown to the frame at `sample`: the sum of the periods of the
    // frames after the first, up to and including it. Empty when no frame has that sample or its
    // stretch changed.
    std::optional<double> secondsAt(std::int64_t sample) const;

    // Whether any read-back found a log changed on disk since it was read; stays until the
    // frames start over.
    bool logChanged() const { return m_changed; }
    // Held by a thread other than the owner's while it reads; hold it briefly, the owner's
    // changes (a recording's frames) wait for it.
    std::shared_lock<std::shared_mutex> readLock() const { return std::shared_lock(m_lock); }
    // Changes whenever the frames start over (cleared, a new recording, a replay), so whoever
    // takes them up a few at a time knows to start over too.
    std::uint64_t generation() const { return m_generation; }
    // What the model holds in memory for its data.
    std::size_t memoryBytes() const;

private:
    struct Part {
        FrameIndex index;
        std::unique_ptr<ByteSource> bytes;
        double firstX() const { return index.firstSample(); }
        double lastX() const { return double(index.firstSample()) + double(index.frames()) - 1; }
        // The indices of its frames whose samples lie in [first, last]; empty when none do.
        std::optional<std::pair<std::size_t, std::size_t>> indicesIn(double first, double last) const;
    };
    bool inTime() const { return m_xAxis == XAxis::Seconds; }
    // The first and the last part holding frames; null when none does.
    std::pair<const Part*, const Part*> outerParts() const;
    // Where part p's frames start in time: the ticks of the parts before it, and of its own first
    // frame after the first part (the time since the frame before it).
    std::uint64_t ticksBefore(const Part& p) const;
    double secondsOf(const Part& p, std::uint64_t ticks) const;
    // The indices of the part's frames whose x lies in [x0, x1]; empty when none do.
    std::optional<std::pair<std::size_t, std::size_t>> indicesInX(const Part& p, double x0, double x1) const;
    // The part holding the frame nearest to x; null when there are no frames.
    const Part* partNear(double x) const;
    bool noted(bool intact) const;

    std::vector<Part> m_parts;  // in sample order; frames go to the last
    XAxis m_xAxis = XAxis::Samples;
    std::uint64_t m_generation = 0;
    mutable std::atomic<bool> m_changed = false;
    mutable std::shared_mutex m_lock;
};

}  // namespace darvelon::plot
