#pragma once
// Random access to the bytes of a log, for decoding a stretch of it again: the log on disk is
// the store of a long replay or recording, and only an index of it stays in memory.
#include <cstdint>
#include <span>

#include "recording/log_file.h"

namespace darvelon::plot {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills `out` from `offset` on with what the log holds there; returns how many bytes it
    // got (fewer at the end, none past it). May throw when the log cannot be read.
    virtual std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// A log read through the handle it was opened or created with, as it is now: a log still being
// recorded yields what has been written.
class LogFileBytes final : public ByteSource {
public:
    explicit LogFileBytes(recording::LogFile file) : m_file(std::move(file)) {}
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) override { return m_file.readAt(offset, out); }

private:
    recording::LogFile m_file;
};

}  // namespace darvelon::plot
