/*
 * Each delivered batch is written to the log one byte per write() call, and then the logged bytes
 * are passed to the frame decoder. While held, those bytes are buffered until release() instead.
 * The Counted sink tallies each frame before passing it on, and write or close failures become
 * LogWriteError.
 */
#include "recording/recorder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace darvelon::recording {

Recorder::Recorder(LogFile log, Messages messages, decoder::TFrameDecoder& decoder, bool& toggle,
                   decoder::FrameSink& frames)
    : m_log(std::move(log)), m_messages(std::move(messages)), m_decoder(decoder), m_toggle(toggle), m_counted(frames) {}

void Recorder::take(std::span<const std::uint8_t> batch) {
    for (std::size_t i = 0; i < batch.size(); ++i) {
        // One write per byte: whatever ends the process, the log holds every byte taken so far.
        ssize_t written;
        do written = ::write(m_log.descriptor(), &batch[i], 1);
        while (written < 0 && errno == EINTR);
        if (written != 1) {
            const int error = written < 0 ? errno : ENOSPC;
            // Only the first i bytes reached the log, so only they are decoded before throwing.
            decode(batch.first(i));
            throw LogWriteError(m_messages.writeFailed + std::strerror(error), error);
        }
        ++m_bytesLogged;
    }
    decode(batch);
}

void Recorder::release() {
    // Cleared first, so decode() below feeds the decoder instead of buffering the bytes again.
    m_holding = false;
    const std::vector<std::uint8_t> held = std::move(m_held);
    m_held.clear();
    decode(held);
}

void Recorder::decode(std::span<const std::uint8_t> bytes) {
    if (m_holding) {
        m_held.insert(m_held.end(), bytes.begin(), bytes.end());
        return;
    }
    while (!bytes.empty()) {
        const auto result = m_decoder.feed(bytes, m_toggle, m_counted);
        if (result.zeroPeriod) ++m_zeroPeriods;
        // One feed may consume only part of the span, so feeding repeats until every byte is
        // taken.
        bytes = bytes.subspan(result.consumed);
    }
}

void Recorder::close() {
    try {
        m_log.close();
    } catch (const LogFileError& e) {
        throw LogWriteError(m_messages.closeFailed + std::strerror(e.error()), e.error());
    }
}

}  // namespace darvelon::recording
