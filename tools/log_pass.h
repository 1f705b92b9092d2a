#pragma once
// A log decoded as a replay decodes it into one analysis, and how the commands that print such an
// analysis report the pass: the same exit statuses and messages as decode.
#include <string>

#include "decoder/frame.h"
#include "decoder/log_reader.h"

namespace darvelon::cli {

inline constexpr int kZeroPeriodExit = 1;
inline constexpr int kUnreadableExit = 2;

struct LogPass {
    decoder::ReplayOutcome outcome;
    std::string error;  // why the log could not be read; empty when it was
};

// Never throws for the log's sake: a read error comes back in `error`.
LogPass decodeLogFile(const std::string& utf8Path, decoder::FrameSink& sink);

// After the table went to stdout: the status, with decode's message on stderr for a pass that
// stopped at a zero period (`whose` names a log other than the first, empty for the first).
int finishTable(const LogPass& pass, const std::string& whose = {});

}  // namespace darvelon::cli
