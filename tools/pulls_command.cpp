/*
 * Registers the "pulls" subcommand. The callback rejects a --low that is not below --high, then
 * runs runPulls. runPulls decodes the log into a PullFinder, which collects pulls as frames
 * arrive. A read error writes nothing and gives status 2. Otherwise the pulls go to stdout as CSV,
 * and finishTable adds status 1 with a message on a zero period, or status 2 if stdout failed.
 */
#include "pulls_command.h"

#include <iostream>
#include <limits>
#include <memory>

#include "analysis/pulls.h"
#include "analysis/pulls_csv.h"
#include "log_pass.h"
#include "number_options.h"

namespace darvelon::cli {

namespace {

struct PullsOptions {
    std::string log;
    // The defaults come from the analysis library and are shown in the help text through
    // capture_default_str.
    double lowRpm = analysis::kDefaultPullLowRpm;
    double highRpm = analysis::kDefaultPullHighRpm;
};

int runPulls(const PullsOptions& options) {
    // The finder is the frame sink for the pass, so the pulls are already complete when
    // decodeLogFile returns.
    analysis::PullFinder finder(options.lowRpm, options.highRpm);
    const LogPass pass = decodeLogFile(options.log, finder);
    if (!pass.error.empty()) {
        // Half a log would make a list that looks whole; nothing goes out.
        std::cerr << "darvelon-cli: " << pass.error << "\n";
        return kUnreadableExit;
    }
    analysis::writePullsCsv(finder.pulls(), std::cout);
    // After a zero period, the pulls found before it are still written, and the status is 1.
    return finishTable(pass);
}

}  // namespace

void addPullsCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<PullsOptions>();
    const double unbounded = std::numeric_limits<double>::infinity();
    CLI::App* cmd = app.add_subcommand(
        "pulls",
        "Decode a .dcc log as a replay would and write its pulls to stdout as CSV, one row per pull in log\n"
        "order: start_sample,end_sample,duration_s,speed_start_rpm,speed_end_rpm,rpm_per_s,angle_mean_deg.\n"
        "A pull runs from the last frame at or below the low speed to the first frame after it at or above\n"
        "the high speed; the next pull needs a frame at or below the low speed again. Its duration is the\n"
        "sum of the periods of its frames after the first; its angle the mean of the wrap-corrected angles\n"
        "of all its frames, the first and the last included.\n"
        "Exit status: 0 done; 1 a frame with a zero period (the pulls before it are written, stderr gives\n"
        "the byte offset of the frame's last byte); 2 the log cannot be read.");
    cmd->add_option("LOG", options->log, "The log file to read")->required();
    // Both speeds must be finite and not negative; their order is checked only in the callback,
    // once both are known.
    cmd->add_option("--low", options->lowRpm, "A pull starts from the last frame at or below this speed (rpm)")
        ->check(finiteNumberIn(0, unbounded, "rpm"))
        ->capture_default_str();
    cmd->add_option("--high", options->highRpm, "A pull ends at the first frame at or above this speed (rpm)")
        ->check(finiteNumberIn(0, unbounded, "rpm"))
        ->capture_default_str();
    cmd->callback([options, &exitCode] {
        // The negated less-than also rejects equal speeds: --low 3000 --high 3000 is refused.
        if (!(options->lowRpm < options->highRpm))
            throw CLI::ValidationError("--low", "must be below --high, or no frame could end a pull");
        std::ios::sync_with_stdio(false);
        exitCode = runPulls(*options);
    });
}

}  // namespace darvelon::cli
