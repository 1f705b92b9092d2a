/*
 * Registers the "record" subcommand, which copies a COM port into a new .dcc log without the
 * window. runRecord checks the log path and opens the port, then creates the log with a Recorder
 * that logs and decodes each block the port reads. In between it checks for signals in slices of
 * at most 250 ms, and on a terminal it redraws a status line after each slice. Recording stops on
 * a stop signal or when reception ends. The port is closed and destroyed before the recorder
 * closes the log, and a summary line is always printed. Status 1 means a port failure and 2 a log
 * failure.
 */
#include "record_command.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>

#include "decoder/frame_decoder.h"
#include "number_options.h"
#include "program_arguments.h"
#include "recording/log_file.h"
#include "recording/recorder.h"
#include "recording_status.h"
#include "serial/com_port.h"
#include "serial/plain_owner_loop.h"
#include "stop_signals.h"

namespace darvelon::cli {
namespace {

// These match the exit statuses given in the command's help text.
constexpr int kPortExit = 1;
constexpr int kLogExit = 2;
// The status line's refresh, and how soon a stop signal is noticed.
constexpr std::chrono::milliseconds kStatusInterval{250};

struct RecordOptions {
    int port = 1;
    bool force = false;
    std::string log;
};

int runRecord(const RecordOptions& options) {
    // Installed before the receive thread starts, so every thread sees the handlers.
    const StopSignals stop;
    // The port's callbacks run when this loop's runFor is called, and quit makes runFor return
    // early.
    serial::PlainOwnerLoop loop;

    const std::filesystem::path logPath = pathFromUtf8(options.log);
    std::error_code error;
    // symlink_status counts a symlink, even a dangling one, as existing, and the error_code
    // overload means a failed lookup counts as not existing. This check gives an early, friendly
    // message; the exclusive create below is what actually refuses.
    if (!options.force && std::filesystem::exists(std::filesystem::symlink_status(logPath, error))) {
        std::cerr << "darvelon-cli: " << options.log << " exists; use --force to replace it\n";
        return kLogExit;
    }
    try {
        // A LogFileError here ends with status 2 before the port is opened.
        recording::refuseUnlessRegularOrNew(logPath);
    } catch (const recording::LogFileError& e) {
        std::cerr << "darvelon-cli: " << e.what() << "\n";
        return kLogExit;
    }
    // The port first: a mistyped port number then leaves no empty log behind that would need
    // --force on the next try.
    std::unique_ptr<serial::TComPort> port;
    try {
        // The cast cannot overflow, since plainDecimal limits --port to 1 through 25.
        port = std::make_unique<serial::TComPort>(static_cast<std::uint8_t>(options.port), loop);
    } catch (const serial::EComPortError& e) {
        std::cerr << "darvelon-cli: " << e.what() << " (`darvelon-cli ports` shows what each COM number stands for)\n";
        return kPortExit;
    }
    decoder::TFrameDecoder decoder;
    bool toggle = false;
    RecordingStatus status;
    // The recorder is an optional because its construction can throw, which is handled inside the
    // try.
    std::optional<recording::Recorder> recorder;
    try {
        // O_EXCL makes the refusal atomic: no window in which another program's file is replaced.
        recorder.emplace(
            recording::LogFile::create(
                logPath, options.force ? recording::LogFile::Existing::Replace : recording::LogFile::Existing::Refuse),
            recording::Recorder::Messages{"cannot write " + options.log + ": ", "cannot close " + options.log + ": "},
            decoder, toggle, status);
    } catch (const recording::LogFileError& e) {
        // EEXIST means a file appeared between the check above and the create, so the same --force
        // hint is given.
        if (e.error() == EEXIST) std::cerr << "darvelon-cli: " << options.log << " exists; use --force to replace it\n";
        else std::cerr << "darvelon-cli: " << e.what() << "\n";
        return kLogExit;
    }

    int exitCode = 0;
    bool logFailed = false;
    // The status line is drawn only when stderr is a terminal; otherwise only the final summary is
    // printed.
    const bool showStatus = ::isatty(STDERR_FILENO) == 1;
    const auto started = std::chrono::steady_clock::now();
    const auto elapsedSeconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    bool ended = false;

    // A LogWriteError is marked in logFailed before being rethrown, so OnReceptionEnded chooses
    // status 2 rather than 1.
    port->OnRead = [&](serial::TReadThread&, std::span<const std::uint8_t> data) {
        try {
            recorder->take(data);
        } catch (const recording::LogWriteError&) {
            logFailed = true;
            throw;  // ends reception; OnReceptionEnded reports it
        }
    };
    port->OnReceptionEnded = [&](const std::string& message) {
        // "\r\033[K" returns to the start of the line and clears it, so the message replaces the
        // status line instead of running on after it.
        if (showStatus) std::cerr << "\r\033[K";
        std::cerr << "darvelon-cli: " << message << "\n";
        exitCode = logFailed ? kLogExit : kPortExit;
        ended = true;
        loop.quit();
    };

    // Each slice runs at most kStatusInterval, so a stop signal is noticed within about 250 ms,
    // and the status line is redrawn in place after each slice.
    while (!ended && !stop.received()) {
        loop.runFor(kStatusInterval);
        if (showStatus && !ended)
            std::cerr << "\r\033[K" << status.line(elapsedSeconds(), recorder->bytesLogged(), recorder->zeroPeriods())
                      << std::flush;
    }

    // Reception ends before the log closes, and what the port had already read still goes
    // to the log.
    try {
        // Closing the port can still raise a LogWriteError, which gives status 2 like any other
        // log failure.
        port->Close();
    } catch (const recording::LogWriteError& e) {
        std::cerr << "darvelon-cli: " << e.what() << "\n";
        exitCode = kLogExit;
    }
    // The port is destroyed before the recorder closes, so no further OnRead can reach a closed
    // log.
    port.reset();
    try {
        recorder->close();
    } catch (const recording::LogWriteError& e) {
        std::cerr << "darvelon-cli: " << e.what() << "\n";
        exitCode = kLogExit;
    }
    if (showStatus) std::cerr << "\r\033[K";
    // The summary is printed whatever the status, with the totals as they stood when the log was
    // closed.
    std::cerr << "Recorded " << status.line(elapsedSeconds(), recorder->bytesLogged(), recorder->zeroPeriods())
              << " to " << options.log << "\n";
    // 0 only when a stop signal ended the recording and nothing failed after that.
    return exitCode;
}

}  // namespace

void addRecordCommand(CLI::App& app, int& exitCode) {
    // Shared with the callback so the parsed options are still there when it runs after this
    // function returns.
    auto options = std::make_shared<RecordOptions>();
    CLI::App* cmd = app.add_subcommand(
        "record",
        "Record COMn into a .dcc log without the window: every received byte goes to the log\n"
        "unchanged, one write per byte, and is decoded as the window does (frames with a zero\n"
        "period are counted and skipped). On a terminal, stderr shows bytes, frames, the latest\n"
        "rpm and angle and the elapsed time. Ctrl-C, SIGTERM or SIGHUP stop it with the log complete.\n"
        "Exit status: 0 stopped by a signal, log complete; 1 the port could not be opened or\n"
        "failed during the recording (its message is printed, the log is kept); 2 the log exists\n"
        "(without --force) or could not be created, written or closed.");
    cmd->add_option("--port", options->port, "COM number to record from, 1 to 25")
        ->check(plainDecimal(1, 25))
        ->capture_default_str();
    cmd->add_flag("--force", options->force, "Replace LOG if it exists");
    cmd->add_option("LOG", options->log, "The log file to create")->required();
    // runRecord's status becomes main's exit status through exitCode.
    cmd->callback([options, &exitCode] { exitCode = runRecord(*options); });
}

}  // namespace darvelon::cli
