#pragma once
// Reading a .dcc log (the raw received bytes, nothing added) for replay and export. Failures
// carry the file name and the system's reason.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <stop_token>

#include "frame_decoder.h"
#include "recording/log_file.h"

namespace darvelon::decoder {

class LogReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LogReader {
public:
    explicit LogReader(const std::filesystem::path& path);  // throws LogReadError
    std::uint64_t size() const { return m_size; }           // as it was when opened
    // Fills as much of `buffer` as the file still holds, up to the size it had when opened;
    // 0 at the end. Throws LogReadError.
    std::size_t read(std::span<std::uint8_t> buffer);
    // The open file itself, for whoever reads it back later: the name may stand for another
    // file by then.
    recording::LogFile takeFile() { return std::move(m_file); }

private:
    recording::LogFile m_file;
    std::uint64_t m_size = 0;
    std::uint64_t m_done = 0;
};

struct ReplayOutcome {
    std::uint64_t bytesDecoded = 0;
    bool zeroPeriod = false;  // stopped at a frame with a zero period; its last byte is at
                              // offset bytesDecoded - 1
};

// Steps the decoder through the rest of the log, reading in large blocks. `bytesDone` counts the
// bytes decoded so far, for a progress display on another thread; a stop request ends the pass
// after the block in hand, with a prefix of the log decoded.
ReplayOutcome decodeLog(LogReader& log, TFrameDecoder& decoder, bool& toggle, FrameSink& frames,
                        std::stop_token stop = {}, std::atomic<std::uint64_t>* bytesDone = nullptr);

}  // namespace darvelon::decoder
