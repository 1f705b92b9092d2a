#pragma once
// One recording's road for received bytes: each delivered batch goes to the log, every byte in
// order and handed to the operating system at once, and is then decoded. The window and
// darvelon-cli both record through this, on the thread that owns the port.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoder/frame.h"
#include "decoder/frame_decoder.h"
#include "recording/log_file.h"

namespace darvelon::recording {

// A write or the close of the log failed; the message ends with the system's reason.
class LogWriteError : public std::runtime_error {
public:
    LogWriteError(const std::string& message, int error) : std::runtime_error(message), m_error(error) {}
    int error() const { return m_error; }

private:
    int m_error;
};

class Recorder {
public:
    // What a failure says before the system's reason.
    struct Messages {
        std::string writeFailed;
        std::string closeFailed;
    };

    // Takes over the open log. The decoder, toggle and sink are the owner's and must outlive
    // this; the log closes with it when close() has not closed it.
    Recorder(LogFile log, Messages messages, decoder::TFrameDecoder& decoder, bool& toggle, decoder::FrameSink& frames);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Logs every byte of `batch`, one write each, and decodes what was logged: the decoder never
    // sees a byte the log does not hold. A frame with a zero period is one bad frame of a live
    // stream: skipped and counted. Throws LogWriteError when a write fails, with every byte
    // before it logged and decoded.
    void take(std::span<const std::uint8_t> batch);
    // Throws LogWriteError; the descriptor is gone either way.
    void close();
    // While held, deliveries are logged at once and their decoding waits (the bytes kept in
    // memory) until release(), which decodes them in order: a replay opened during a recording
    // runs as if the deliveries came after it.
    void hold() { m_holding = true; }
    void release();
    std::uint64_t heldBytes() const { return m_held.size(); }

    const LogFile& log() const { return m_log; }
    std::uint64_t bytesLogged() const { return m_bytesLogged; }
    std::uint64_t zeroPeriods() const { return m_zeroPeriods; }
    // The frames this recording decoded, whatever else the sink has been shown since.
    std::uint64_t frames() const { return m_counted.count; }
    const std::optional<decoder::Frame>& lastFrame() const { return m_counted.last; }

private:
    void decode(std::span<const std::uint8_t> bytes);

    struct Counted final : decoder::FrameSink {
        explicit Counted(decoder::FrameSink& out) : out(out) {}
        void frame(const decoder::Frame& f) override {
            ++count;
            last = f;
            out.frame(f);
        }
        void bytesDecoded(std::span<const std::uint8_t> bytes, std::uint64_t at) override {
            out.bytesDecoded(bytes, at);
        }
        decoder::FrameSink& out;
        std::uint64_t count = 0;
        std::optional<decoder::Frame> last;
    };

    LogFile m_log;
    Messages m_messages;
    decoder::TFrameDecoder& m_decoder;
    bool& m_toggle;
    Counted m_counted;
    std::uint64_t m_bytesLogged = 0;
    std::uint64_t m_zeroPeriods = 0;
    bool m_holding = false;
    std::vector<std::uint8_t> m_held;
};

}  // namespace darvelon::recording
