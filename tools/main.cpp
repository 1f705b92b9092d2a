// darvelon-cli: the headless companion of the Darvelon window.
#include <CLI/CLI.hpp>
#include <algorithm>

#include "curve_command.h"
#include "decode_command.h"
#include "ports_command.h"
#include "program_arguments.h"
#include "pulls_command.h"
#include "record_command.h"
#include "simulate_command.h"

// Each add*Command registers a subcommand whose callback stores its status in exitCode; main
// returns that value once parsing has run the chosen callback.
int main(int argc, char** argv) {
    CLI::App app{
        "Darvelon companion tool: a simulated device, headless recording, the port list, log decoding, the\n"
        "angle-against-speed curve and the pulls.\n"
        "Wrong usage prints a message and exits with status 100 or above."};
    app.name("darvelon-cli");
    // Exactly one subcommand must be given; none, or more than one, is a parse error.
    app.require_subcommand(1);
    int exitCode = 0;
    darvelon::cli::addSimulateCommand(app, exitCode);
    darvelon::cli::addRecordCommand(app, exitCode);
    darvelon::cli::addPortsCommand(app, exitCode);
    darvelon::cli::addDecodeCommand(app, exitCode);
    darvelon::cli::addCurveCommand(app, exitCode);
    darvelon::cli::addPullsCommand(app, exitCode);
    // The standard streams are prepared after registration and before parsing, so every command's
    // callback runs with them already prepared.
    darvelon::cli::prepareStandardStreams();
    // CLI11 takes the arguments last first.
    std::vector<std::string> arguments = darvelon::cli::utf8Arguments(argc, argv);
    std::reverse(arguments.begin(), arguments.end());
    try {
        app.parse(arguments);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the parse error, or the help text, and returns the status that goes with
        // it.
        return app.exit(e);
    }
    return exitCode;
}
