/*
 * Registers the "decode" subcommand. It streams one CSV row per plotted frame from
 * decoder::exportCsv straight to stdout. A LogReadError ends it with status 2 and leaves in place
 * any rows already written. Otherwise finishTable reports a zero period or a failed output.
 */
#include "decode_command.h"

#include <iostream>
#include <memory>

#include "decoder/csv_export.h"
#include "log_pass.h"
#include "program_arguments.h"

namespace darvelon::cli {

void addDecodeCommand(CLI::App& app, int& exitCode) {
    // The path sits in a shared_ptr owned by the callback, so it outlives this function until
    // parsing fills it and runs the callback.
    auto log = std::make_shared<std::string>();
    CLI::App* cmd =
        app.add_subcommand("decode",
                           "Decode a .dcc log as a replay would and write one CSV row per plotted frame to stdout:\n"
                           "sample,period_ticks,speed_rpm,angle_deg,aux. angle_deg is the angle in degrees before\n"
                           "the x100 of the chart, in the shortest form that reads back exactly.\n"
                           "Exit status: 0 done; 1 a frame with a zero period (the rows before it are written,\n"
                           "stderr gives the byte offset of the frame's last byte); 2 the log cannot be read.");
    cmd->add_option("LOG", *log, "The log file to decode")->required();
    cmd->callback([log, &exitCode] {
        std::ios::sync_with_stdio(false);
        LogPass pass;
        try {
            // Rows go out as they are decoded, so unlike curve and pulls, a read error partway
            // through still leaves the earlier rows on stdout.
            pass.outcome = decoder::exportCsv(pathFromUtf8(*log), std::cout);
        } catch (const decoder::LogReadError& e) {
            // Flushing first puts the rows already written out ahead of the error message.
            std::cout.flush();
            std::cerr << "darvelon-cli: " << e.what() << "\n";
            exitCode = kUnreadableExit;
            return;
        }
        exitCode = finishTable(pass);
    });
}

}  // namespace darvelon::cli
