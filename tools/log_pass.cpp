/*
 * Decodes a log into a FrameSink and keeps a read error as a string instead of an exception.
 * finishTable turns a finished pass into the shared exit status and stderr message.
 */
#include "log_pass.h"

#include <iostream>

#include "program_arguments.h"

namespace darvelon::cli {

LogPass decodeLogFile(const std::string& utf8Path, decoder::FrameSink& sink) {
    LogPass pass;
    try {
        decoder::LogReader log(pathFromUtf8(utf8Path));
        // The decoder and toggle are local to each call, so two passes running at once, as in
        // curve, share no decoder state.
        decoder::TFrameDecoder decoder;
        bool toggle = false;
        pass.outcome = decoder::decodeLog(log, decoder, toggle, sink);
    } catch (const decoder::LogReadError& e) {
        pass.error = e.what();
    }
    return pass;
}

int finishTable(const LogPass& pass, const std::string& whose) {
    // The flush comes first so the table comes out ahead of any message, and so std::cout's state
    // below includes any failed write.
    std::cout.flush();
    if (pass.outcome.zeroPeriod) {
        // The offset is that of the frame's last byte: after 12 bytes decoded, it reads 11.
        std::cerr << "Floating point division by zero at byte offset " << pass.outcome.bytesDecoded - 1;
        if (!whose.empty()) std::cerr << " of " << whose;
        std::cerr << "\n";
        return kZeroPeriodExit;
    }
    if (!std::cout) {
        std::cerr << "darvelon-cli: cannot write the output\n";
        return kUnreadableExit;
    }
    return 0;
}

}  // namespace darvelon::cli
