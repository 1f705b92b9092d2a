#pragma once
#include <CLI/CLI.hpp>

namespace darvelon::cli {

// `pulls LOG`: the pulls found in the log, one CSV row each, on stdout.
void addPullsCommand(CLI::App& app, int& exitCode);

}  // namespace darvelon::cli
