/*
 * Runs decodeLog on a jthread while a local event loop keeps the window answering its events, then
 * joins the thread and returns the outcome, the cancel flag or the caught exception. The worker
 * sets `finished` and queues a quit to the loop, and the dialog's cancel asks the thread to stop.
 */
#include "ui/log_pass_aside.h"

#include <QEventLoop>
#include <atomic>

#include "ui/opening_progress.h"

namespace darvelon::ui {

LogPassAside decodeLogAside(QWidget* parent, decoder::LogReader& log, decoder::TFrameDecoder& decoder, bool& toggle,
                            decoder::FrameSink& frames, const QString& label, std::jthread** running) {
    LogPassAside result;
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> finished{false};
    QEventLoop loop;
    std::jthread pass([&](std::stop_token stop) {
        try {
            result.outcome = decoder::decodeLog(log, decoder, toggle, frames, stop, &done);
            // A stop counts as a cancel only when decoding ended short of the log's size and not
            // on a zero period.
            result.cancelled =
                stop.stop_requested() && !result.outcome.zeroPeriod && result.outcome.bytesDecoded < log.size();
        } catch (...) {
            result.failure = std::current_exception();
        }
        finished = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // A pass that has already ended skips both the dialog and the loop.
    if (!finished) {
        if (running) *running = &pass;
        OpeningProgress progress(
            parent, log.size(), done, [&pass] { pass.request_stop(); }, label);
        loop.exec();
        if (running) *running = nullptr;
    }
    pass.join();
    return result;
}

}  // namespace darvelon::ui
