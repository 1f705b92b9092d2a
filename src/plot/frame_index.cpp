#include "plot/frame_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "decoder/corrected_angle.h"
#include "decoder/extended_math.h"
#include "decoder/frame_format.h"

namespace darvelon::plot {

namespace {

// A frame as one 64-bit record: period (24 bits), period stamp minus phase stamp (25 bits,
// biased to be positive), the aux byte, the toggle and whether the decoder resynced before it.
constexpr std::uint64_t kPeriodBits = 24;
constexpr std::uint64_t kDifferenceBits = 25;
constexpr std::uint64_t kAuxShift = kPeriodBits + kDifferenceBits;
constexpr std::uint64_t kToggleShift = kAuxShift + 8;
constexpr std::uint64_t kResyncedShift = kToggleShift + 1;
constexpr std::int64_t kDifferenceBias = std::int64_t{1} << 24;

std::uint64_t recordOf(const decoder::Frame& f) {
    const auto difference = std::uint64_t(std::int64_t(f.periodStamp) - std::int64_t(f.phaseStamp) + kDifferenceBias);
    return std::uint64_t(f.periodTicks) | difference << kPeriodBits | std::uint64_t(f.aux) << kAuxShift |
           std::uint64_t(f.oddSpeedSeries) << kToggleShift | std::uint64_t(f.resynced) << kResyncedShift;
}

// Blocks up to this long are read whole and checked before a byte of them is decoded.
constexpr std::uint64_t kCheckedBeforeDecoding = 1 << 20;

// Passes on the frames of an index range.
class InRange final : public decoder::FrameSink {
public:
    InRange(std::int32_t firstSample, std::size_t first, std::size_t last, decoder::FrameSink& out)
        : m_firstSample(firstSample), m_first(first), m_last(last), m_out(out) {}
    void frame(const decoder::Frame& f) override {
        const auto i = std::size_t(std::uint32_t(f.sample) - std::uint32_t(m_firstSample));
        if (i >= m_first && i <= m_last) m_out.frame(f);
    }

private:
    std::int32_t m_firstSample;
    std::size_t m_first;
    std::size_t m_last;
    decoder::FrameSink& m_out;
};

// The frames one checkpoint block decodes to, held back until its bytes have proved to be the
// ones indexed. A changed file may decode to more frames than the block had; those only count.
class BlockFrames final : public decoder::FrameSink {
public:
    void frame(const decoder::Frame& f) override {
        if (count < held.size()) held[count] = f;
        ++count;
    }
    std::array<decoder::Frame, FrameIndex::kCheckpointFrames> held;
    std::size_t count = 0;
};

}  // namespace

struct FrameIndex::Hasher {
    XXH3_state_t state;
};

FrameIndex::FrameIndex() : m_hasher(std::make_unique<Hasher>()) {
    reset(decoder::TFrameDecoder{}, false, Keep::AllFrames);
}
FrameIndex::~FrameIndex() = default;
FrameIndex::FrameIndex(FrameIndex&&) noexcept = default;
FrameIndex& FrameIndex::operator=(FrameIndex&&) noexcept = default;

void FrameIndex::reset(const decoder::TFrameDecoder& decoder, bool toggle, Keep keep) {
    for (auto& level : m_blocks) level.clear();
    m_blockTicks.clear();
    m_records.clear();
    m_recent.clear();
    m_checkpoints.assign(
        1, Checkpoint{decoder.BytesTaken, 0, std::uint32_t(decoder.PrevPeriodStamp), decoder.HavePrevFrame, toggle});
    m_frames = 0;
    m_speedFrames[0] = m_speedFrames[1] = 0;
    m_firstSample = decoder.SampleIndex;
    m_firstToggle = toggle;
    m_keep = keep;
    m_ticks = 0;
    m_firstTicks = 0;
    m_maxY = 0;
    m_start = decoder;
    m_blockHashes.clear();
    m_pendingCuts.clear();
    if (!m_hasher) m_hasher = std::make_unique<Hasher>();
    XXH3_64bits_reset(&m_hasher->state);
    m_hashedTo = m_tailEnd = decoder.BytesTaken;
    m_tailHash = XXH3_64bits_digest(&m_hasher->state);
}

void FrameIndex::frame(const decoder::Frame& f) {
    if (m_frames == 0) {
        // Whoever hands frames over by hand may not have said where they start.
        m_firstSample = f.sample;
        m_firstToggle = f.oddSpeedSeries;
        m_firstTicks = f.periodTicks;
    } else {
        m_ticks += f.periodTicks;
    }
    // Only the finest block sees every frame; a coarser one takes each finer block once it is
    // complete, which is all a view ever reads of it.
    auto& fine = m_blocks[0];
    if (m_frames % blockFrames(0) == 0) {
        fine.emplace_back();
        m_blockTicks.push_back(0);
    }
    if (m_frames > 0) m_blockTicks.back() += f.periodTicks;  // 64 periods of 24 bits fit
    Block& b = fine.back();
    const bool odd = f.oddSpeedSeries;
    b.minTicks[odd] = std::min(b.minTicks[odd], f.periodTicks);
    b.maxTicks[odd] = std::max(b.maxTicks[odd], f.periodTicks);
    b.minAngle = std::min(b.minAngle, f.angle.times100);
    b.maxAngle = std::max(b.maxAngle, f.angle.times100);
    b.minAux = std::min(b.minAux, f.aux);
    b.maxAux = std::max(b.maxAux, f.aux);
    const bool wrapped = decoder::angleWrapped(f);
    if (!wrapped) {
        b.fitMinAngle = std::min(b.fitMinAngle, f.angle.times100);
        b.fitMaxAngle = std::max(b.fitMaxAngle, f.angle.times100);
    }
    if ((wrapped || f.resynced) && b.doubtful < 0xFFFF) ++b.doubtful;
    for (int level = 1; level < kLevels && (m_frames + 1) % blockFrames(level - 1) == 0; ++level) {
        auto& coarse = m_blocks[level];
        if (m_frames / blockFrames(level) >= coarse.size()) coarse.emplace_back();
        coarse.back().include(m_blocks[level - 1].back());
    }
    m_maxY = std::max({m_maxY, f.speedRpm, f.angle.times100, f.aux * 10.0});
    ++m_speedFrames[odd];
    if (m_keep == Keep::AllFrames) m_records.push_back(recordOf(f));
    else if (m_keep == Keep::RecentFrames && m_recent.size() < kRecentFrames) m_recent.push_back(f);
    else if (m_keep == Keep::RecentFrames) m_recent[m_frames % kRecentFrames] = f;
    ++m_frames;
    m_tailEnd = f.endOffset;
    if (m_frames % kCheckpointFrames == 0) {
        m_checkpoints.push_back({f.endOffset, m_ticks, f.periodStamp, true, !f.oddSpeedSeries});
        if (m_keep != Keep::AllFrames) m_pendingCuts.push_back(f.endOffset);
    }
}

void FrameIndex::bytesDecoded(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    if (m_keep == Keep::AllFrames || bytes.empty()) return;
    // Bytes come in order, each once; a stretch skipped by whoever feeds the decoder would
    // leave its block without a checksum that can ever match, which refuses it, as it should.
    if (at != m_hashedTo) {
        XXH3_64bits_update(&m_hasher->state, "?", 1);
        m_hashedTo = at;
    }
    const auto hashTo = [&](std::uint64_t end) {
        if (end <= m_hashedTo) return;
        XXH3_64bits_update(&m_hasher->state, bytes.data() + (m_hashedTo - at), std::size_t(end - m_hashedTo));
        m_hashedTo = end;
    };
    for (const std::uint64_t cut : m_pendingCuts) {
        hashTo(cut);
        m_blockHashes.push_back(XXH3_64bits_digest(&m_hasher->state));
        XXH3_64bits_reset(&m_hasher->state);
    }
    m_pendingCuts.clear();
    const std::uint64_t end = at + bytes.size();
    if (m_tailEnd >= m_hashedTo && m_tailEnd <= end) {
        hashTo(m_tailEnd);
        m_tailHash = XXH3_64bits_digest(&m_hasher->state);
    }
    hashTo(end);
}

decoder::Frame FrameIndex::recordFrame(std::size_t i) const {
    const std::uint64_t record = m_records[i];
    decoder::Frame f;
    f.sample = std::int32_t(std::uint32_t(m_firstSample) + std::uint32_t(i));
    f.periodTicks = std::uint32_t(record & ((1u << kPeriodBits) - 1));
    const auto difference = std::int32_t(
        std::int64_t((record >> kPeriodBits) & ((std::uint64_t{1} << kDifferenceBits) - 1)) - kDifferenceBias);
    // Only the stamps' difference was kept; stamps that give it back keep the wrap's test and
    // correction right.
    f.periodStamp = std::uint32_t(std::max(difference, 0));
    f.phaseStamp = std::uint32_t(std::max(-difference, 0));
    f.aux = std::uint8_t(record >> kAuxShift);
    f.oddSpeedSeries = (record >> kToggleShift) & 1;
    f.resynced = (record >> kResyncedShift) & 1;
    f.speedRpm = decoder::speedRpm(f.periodTicks);
    f.angle = decoder::angle(difference, f.periodTicks);
    return f;
}

bool FrameIndex::read(std::size_t first, std::size_t last, ByteSource* bytes, decoder::FrameSink& sink) const {
    if (m_frames == 0 || first >= m_frames) return true;
    last = std::min(last, m_frames - 1);
    if (first > last) return true;
    if (m_keep == Keep::AllFrames) {
        for (std::size_t i = first; i <= last; ++i) sink.frame(recordFrame(i));
        return true;
    }
    const std::size_t recentFrom = m_frames - m_recent.size();
    bool intact = true;
    for (std::size_t k = first / kCheckpointFrames; k <= last / kCheckpointFrames; ++k) {
        const std::size_t a = std::max(first, k * kCheckpointFrames);
        const std::size_t b = std::min(last, k * kCheckpointFrames + kCheckpointFrames - 1);
        if (a >= recentFrom) {
            for (std::size_t i = a; i <= b; ++i) sink.frame(m_recent[i % kRecentFrames]);
        } else if (!bytes || !readBlock(k, a, b, *bytes, sink)) {
            intact = false;
        }
    }
    return intact;
}

bool FrameIndex::readBlock(std::size_t k, std::size_t first, std::size_t last, ByteSource& bytes,
                           decoder::FrameSink& sink) const {
    const bool complete = k + 1 < m_checkpoints.size();
    // A block whose checksum is still to come (its last bytes not yet handed over) cannot be
    // vouched for; the latest frames are kept decoded for exactly that while.
    if (complete && k >= m_blockHashes.size()) return false;
    const Checkpoint& c = m_checkpoints[k];
    const std::uint64_t end = complete ? m_checkpoints[k + 1].offset : m_tailEnd;
    const std::uint64_t expected = complete ? m_blockHashes[k] : m_tailHash;
    const std::size_t frames = complete ? kCheckpointFrames : m_frames - k * kCheckpointFrames;

    decoder::TFrameDecoder decoder = k == 0 ? m_start : decoder::TFrameDecoder{};
    bool toggle = k == 0 ? m_firstToggle : c.toggle;
    if (k > 0) {
        decoder.PrevPeriodStamp = c.prevPeriodStamp;
        decoder.HavePrevFrame = c.havePrev;
    }
    decoder.SampleIndex = std::int32_t(std::uint32_t(m_firstSample) + std::uint32_t(k * kCheckpointFrames));
    decoder.BytesTaken = c.offset;
    // A zero period is one skipped frame, as a recording skips it; a replay's index ends before
    // one.
    const auto decode = [&](std::span<const std::uint8_t> rest, decoder::FrameSink& to) {
        while (!rest.empty()) rest = rest.subspan(decoder.feed(rest, toggle, to).consumed);
    };
    const std::uint64_t length = end - c.offset;
    try {
        if (length <= kCheckedBeforeDecoding) {
            // The usual block, a few kilobytes: its bytes are checked first, then decoded straight
            // to the sink.
            thread_local std::vector<std::uint8_t> block;
            block.resize(std::size_t(length));
            if (bytes.read(c.offset, block) != length || XXH3_64bits(block.data(), block.size()) != expected)
                return false;
            InRange range(m_firstSample, first, last, sink);
            decode(block, range);
            return true;
        }
        // A block swollen by stray bytes is read in pieces, its frames held back until the whole
        // of it has proved to be what was indexed. Never past its own end: whatever the file
        // holds now, the read is bounded.
        XXH3_state_t state;
        XXH3_64bits_reset(&state);
        BlockFrames decoded;
        std::array<std::uint8_t, 16384> buffer;
        std::uint64_t at = c.offset;
        while (at < end && decoded.count <= frames) {
            const std::size_t n =
                bytes.read(at, std::span(buffer).first(std::size_t(std::min<std::uint64_t>(buffer.size(), end - at))));
            if (n == 0) break;
            XXH3_64bits_update(&state, buffer.data(), n);
            at += n;
            decode(std::span(buffer.data(), n), decoded);
        }
        if (at != end || decoded.count != frames || XXH3_64bits_digest(&state) != expected) return false;
        for (std::size_t i = first; i <= last; ++i) sink.frame(decoded.held[i - k * kCheckpointFrames]);
        return true;
    } catch (const std::exception&) {
        return false;  // unreadable now: as good as changed
    }
}

std::optional<std::uint64_t> FrameIndex::ticksThrough(std::size_t i, ByteSource* bytes) const {
    const std::size_t k = i / kCheckpointFrames;
    struct Sum final : decoder::FrameSink {
        std::uint64_t ticks = 0;
        std::size_t seen = 0;
        bool skipFirst = false;
        void frame(const decoder::Frame& f) override {
            if (!(skipFirst && seen == 0)) ticks += f.periodTicks;
            ++seen;
        }
    } sum;
    sum.skipFirst = k == 0;
    if (!read(k * kCheckpointFrames, i, bytes, sum)) return std::nullopt;
    return m_checkpoints[k].ticks + sum.ticks;
}

std::uint64_t FrameIndex::ticksBeforeBlock(std::size_t k) const {
    constexpr std::size_t perCheckpoint = kCheckpointFrames / blockFrames(0);
    const std::size_t c = std::min(k / perCheckpoint, m_checkpoints.size() - 1);
    std::uint64_t ticks = m_checkpoints[c].ticks;
    for (std::size_t j = c * perCheckpoint; j < k && j < m_blockTicks.size(); ++j) ticks += m_blockTicks[j];
    return ticks;
}

std::size_t FrameIndex::firstEdgeFrom(double ticks) const {
    // Edge k lies between the last frame of block k - 1 and the first of block k; its time is
    // taken as the earlier frame's.
    std::size_t lo = 0;
    std::size_t hi = m_blockTicks.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (double(ticksBeforeBlock(mid)) < ticks) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

std::size_t FrameIndex::blockEdgeNear(double ticks) const {
    std::size_t k = firstEdgeFrom(ticks);
    if (k > 0 && ticks - double(ticksBeforeBlock(k - 1)) < double(ticksBeforeBlock(k)) - ticks) --k;
    return k;
}

bool FrameIndex::readTimed(std::size_t first, std::size_t last, ByteSource* bytes, TimedSink& sink) const {
    // From a finest block's edge, whose time the index holds, summing periods on from there. A
    // stretch the log no longer holds hands out nothing, so the frames after it start over from
    // their own block's edge.
    struct Timing final : decoder::FrameSink {
        const FrameIndex& index;
        std::size_t next;
        std::size_t first;
        std::uint64_t ticks = 0;
        TimedSink& out;
        Timing(const FrameIndex& index, std::size_t from, std::size_t first, TimedSink& out)
            : index(index), next(from), first(first), out(out) {}
        void frame(const decoder::Frame& f) override {
            const auto i = std::size_t(std::uint32_t(f.sample) - std::uint32_t(index.m_firstSample));
            if (i != next || i % blockFrames(0) == 0) ticks = index.ticksBeforeBlock(i / blockFrames(0));
            if (i > 0) ticks += f.periodTicks;
            next = i + 1;
            if (i >= first) out.frame(f, ticks);
        }
    };
    const std::size_t from = first / blockFrames(0) * blockFrames(0);
    Timing timing(*this, from, first, sink);
    return read(from, last, bytes, timing);
}

std::size_t FrameIndex::framesBefore(double ticks, ByteSource* bytes, bool& intact) const {
    if (m_frames == 0 || !(0 < ticks)) return 0;
    if (double(m_ticks) < ticks) return m_frames;
    // Every frame before the last edge that comes before `ticks` (edge 0 does: `ticks` is past
    // the first frame) counts; of the block after it, those decoded to come before it.
    const std::size_t k = firstEdgeFrom(ticks) - 1;
    struct Count final : TimedSink {
        double ticks;
        std::size_t n = 0;
        explicit Count(double ticks) : ticks(ticks) {}
        void frame(const decoder::Frame&, std::uint64_t t) override { n += double(t) < ticks; }
    } count(ticks);
    const std::size_t first = k * blockFrames(0);
    intact &= readTimed(first, std::min(m_frames, first + blockFrames(0)) - 1, bytes, count);
    return first + count.n;
}

double ticksFrom(double x, std::uint64_t before, bool beyond) {
    double ticks = std::ceil(x * decoder::kTicksPerSecond - double(before));
    if (!(std::abs(ticks) < 0x1p50)) return ticks;
    const auto reaches = [&](double t) {
        const double at = (double(before) + t) / decoder::kTicksPerSecond;
        return beyond ? at > x : at >= x;
    };
    while (reaches(ticks - 1)) --ticks;
    while (!reaches(ticks)) ++ticks;
    return ticks;
}

std::size_t FrameIndex::memoryBytes() const {
    std::size_t blocks = 0;
    for (const auto& level : m_blocks) blocks += level.capacity();
    return blocks * sizeof(Block) + m_blockTicks.capacity() * sizeof(std::uint32_t) +
           m_checkpoints.capacity() * sizeof(Checkpoint) + m_records.capacity() * sizeof(std::uint64_t) +
           m_recent.capacity() * sizeof(decoder::Frame) + m_blockHashes.capacity() * sizeof(std::uint64_t) +
           sizeof(Hasher);
}

}  // namespace darvelon::plot
