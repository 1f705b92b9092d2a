/*
 * Registers the "curve" subcommand: CLI11 fills a shared CurveOptions, and the callback checks
 * that --from is not later than --to before calling runCurve. runCurve decodes the log, and the
 * --against log if given on a second thread, into CurveTable objects that share the same bin width
 * and time window. It then writes plain or compared CSV to stdout. A read error in either log
 * stops the run before anything is written. Zero periods and a failed stdout are turned into exit
 * statuses by finishTable.
 */
#include "curve_command.h"

#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include "analysis/curve_comparison.h"
#include "analysis/curve_csv.h"
#include "analysis/curve_table.h"
#include "log_pass.h"
#include "number_options.h"

namespace darvelon::cli {

namespace {

// Infinity stands for "no upper limit", both for the end of the time window and in the option
// range checks.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// --from and --to are optional, so a missing bound can be told apart from an explicit 0.
struct CurveOptions {
    std::string log;
    std::optional<std::string> against;
    double binRpm = analysis::kDefaultBinRpm;
    std::optional<double> fromSeconds;
    std::optional<double> toSeconds;
};

int runCurve(const CurveOptions& options) {
    std::optional<analysis::TimeWindow> window;
    // A window is built only when either bound is given: a missing --from becomes 0 and a missing
    // --to becomes infinity. For example, --to 30 alone gives the window from 0 to 30 seconds.
    if (options.fromSeconds || options.toSeconds)
        window = analysis::TimeWindow{options.fromSeconds.value_or(0), options.toSeconds.value_or(kUnbounded)};
    analysis::CurveTable table(options.binRpm, window);
    // The reference uses the same bin width and window as the main table, so their bins line up
    // for compareCurves.
    analysis::CurveTable reference(options.binRpm, window);
    LogPass referencePass;
    LogPass pass;
    {
        // The two logs are read side by side: a comparison takes about as long as one curve.
        std::jthread referenceThread;
        // Without --against the jthread stays empty. Otherwise the block's closing brace joins it,
        // so referencePass and reference are complete before they are read below; each thread
        // writes only its own pass and table.
        if (options.against)
            referenceThread = std::jthread([&] { referencePass = decodeLogFile(*options.against, reference); });
        pass = decodeLogFile(options.log, table);
    }
    // Half a log would make a table that looks whole; nothing goes out.
    for (const LogPass* p : {&pass, &referencePass}) {
        if (p->error.empty()) continue;
        std::cerr << "darvelon-cli: " << p->error << "\n";
        return kUnreadableExit;
    }
    if (!options.against) {
        analysis::writeCurveCsv(table.bins(), std::cout);
        return finishTable(pass);
    }
    analysis::writeComparedCurveCsv(analysis::compareCurves(table.bins(), reference.bins()), std::cout);
    // A zero period in either log is told; an output that failed is told once.
    const int status = finishTable(pass);
    if (status == kUnreadableExit) return status;
    // The reference's zero-period message names its log. The main status wins when it is nonzero,
    // so a clean main log with a zero-period reference gives 1.
    const int referenceStatus = finishTable(referencePass, "the reference log " + *options.against);
    return status != 0 ? status : referenceStatus;
}

}  // namespace

void addCurveCommand(CLI::App& app, int& exitCode) {
    // The options live in a shared_ptr owned by the lambdas, so they are still there when CLI11
    // parses and runs the callback after this function returns.
    auto options = std::make_shared<CurveOptions>();
    CLI::App* cmd = app.add_subcommand(
        "curve",
        "Decode a .dcc log as a replay would and write the angle against engine speed to stdout as CSV,\n"
        "one row per speed bin that holds frames: speed_from_rpm,speed_to_rpm,frames,angle_mean_deg,\n"
        "angle_min_deg,angle_max_deg. A bin holds speeds from its lower edge up to, not including, its\n"
        "upper one. Time counts from the first frame of the log.\n"
        "With --against REF, three more columns compare it with another run: ref_frames,ref_angle_mean_deg,\n"
        "diff_mean_deg (this log's mean less REF's), one row for every bin either log has frames in; a log\n"
        "without frames in a bin leaves its fields empty. --from and --to apply to both logs.\n"
        "Exit status: 0 done; 1 a frame with a zero period (the table of the frames before it is written,\n"
        "stderr gives the byte offset of the frame's last byte); 2 the log cannot be read.");
    cmd->add_option("LOG", options->log, "The log file to read")->required();
    cmd->add_option("--against", options->against, "A second run's log to compare with");
    // The bin width must be finite and at least kMinBinRpm; capture_default_str shows the default
    // width in the help text.
    cmd->add_option("--bin", options->binRpm, "Width of a speed bin in rpm")
        ->check(finiteNumberIn(analysis::kMinBinRpm, kUnbounded, "rpm"))
        ->capture_default_str();
    // An option function stores a value only when --from is actually given, so an absent --from
    // leaves the optional empty.
    cmd->add_option_function<double>(
           "--from", [options](double s) { options->fromSeconds = s; },
           "Leave out frames before this many seconds from the first frame")
        ->check(finiteNumberIn(0, kUnbounded, "seconds"));
    cmd->add_option_function<double>(
           "--to", [options](double s) { options->toSeconds = s; },
           "Leave out frames after this many seconds from the first frame")
        ->check(finiteNumberIn(0, kUnbounded, "seconds"));
    cmd->callback([options, &exitCode] {
        // Equal bounds are accepted; only --from later than --to is rejected, as a ValidationError
        // that CLI11 reports as a usage error.
        if (options->fromSeconds && options->toSeconds && *options->fromSeconds > *options->toSeconds)
            throw CLI::ValidationError("--from", "later than --to, so the window would hold nothing");
        std::ios::sync_with_stdio(false);
        exitCode = runCurve(*options);
    });
}

}  // namespace darvelon::cli
