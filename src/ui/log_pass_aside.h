#pragma once
// A log decoded on a thread of its own while the window goes on answering its events; after half
// a second a progress dialog offers "Отмена", which ends the pass after the block in hand.
#include <QString>
#include <exception>
#include <thread>

#include "decoder/frame.h"
#include "decoder/frame_decoder.h"
#include "decoder/log_reader.h"

class QWidget;

namespace darvelon::ui {

struct LogPassAside {
    decoder::ReplayOutcome outcome;
    bool cancelled = false;      // given up before the log's end: a prefix was decoded
    std::exception_ptr failure;  // what the pass threw, for the caller to rethrow when it is ready
};

// `running`, when given, points at the pass while it runs, so that the caller can end it from
// another handler.
LogPassAside decodeLogAside(QWidget* parent, decoder::LogReader& log, decoder::TFrameDecoder& decoder, bool& toggle,
                            decoder::FrameSink& frames, const QString& label, std::jthread** running = nullptr);

}  // namespace darvelon::ui
