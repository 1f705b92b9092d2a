/*
 * Reads a log file front to back, never past the size it had when opened, and turns the file
 * layer's errors into LogReadError. decodeLog then drives a frame decoder over it. LogReader
 * remembers that size and how many bytes it has handed out. decodeLog fills one reused block per
 * read and feeds it to the decoder until the log ends, a stop is requested or the decoder reports
 * a zero-period frame.
 */
#include "log_reader.h"

#include <string>
#include <vector>

namespace darvelon::decoder {

LogReader::LogReader(const std::filesystem::path& path) {
    try {
        m_file = recording::LogFile::open(path);
        m_size = m_file.size();
    } catch (const recording::LogFileError& e) {
        throw LogReadError(e.what());
    }
}

std::size_t LogReader::read(std::span<std::uint8_t> buffer) {
    const std::uint64_t left = m_size - m_done;
    const std::size_t want = left < buffer.size() ? std::size_t(left) : buffer.size();
    if (want == 0) return 0;
    std::size_t got;
    try {
        got = m_file.readAt(m_done, buffer.first(want));
    } catch (const recording::LogFileError& e) {
        throw LogReadError(e.what());
    }
    // A zero read before the opened size is reached means the file shrank; passing 0 on would look
    // like a normal end of log.
    if (got == 0)
        throw LogReadError("Cannot read file \"" + m_file.path().string() +
                           "\". It became shorter while it was being read");
    m_done += got;
    return got;
}

ReplayOutcome decodeLog(LogReader& log, TFrameDecoder& decoder, bool& toggle, FrameSink& frames, std::stop_token stop,
                        std::atomic<std::uint64_t>* bytesDone) {
    // Small enough to stay in the second-level cache, large enough that a read costs nothing.
    std::vector<std::uint8_t> block(1 << 18);
    ReplayOutcome outcome;
    while (!stop.stop_requested()) {
        const std::size_t n = log.read(block);
        if (n == 0) break;
        const auto fed = decoder.feed(std::span(block.data(), n), toggle, frames);
        outcome.bytesDecoded += fed.consumed;
        if (bytesDone) bytesDone->store(outcome.bytesDecoded, std::memory_order_relaxed);
        if (fed.zeroPeriod) {
            outcome.zeroPeriod = true;
            break;
        }
    }
    return outcome;
}

}  // namespace darvelon::decoder
