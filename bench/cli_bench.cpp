// darvelon-cli as a user waits for it: each run a fresh process from the file name to the last
// row, the logs in the page cache as after a recording. Wall and CPU time (the child's user and
// system), median of the runs. Targets: the pulls of a day at full line rate under 1 s; the curve
// of an hour against another hour within twice the curve of one.
//
//   bench_cli [--runs N]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hour_log.h"

using namespace darvelon;
namespace fs = std::filesystem;

namespace {

struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};

// One run, or nothing when it could not be started or failed.
std::optional<Timing> runOnce(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_cli: %s failed (status %d)\n", args[1].c_str(), status);
        return std::nullopt;
    }
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return Timing{wall, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

std::optional<Timing> median(const std::vector<std::string>& args, int runs) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        const auto t = runOnce(args);
        if (!t) return std::nullopt;
        wall.push_back(t->wallMs);
        cpu.push_back(t->cpuMs);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return Timing{wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

// `hours` hours of the engine's stream from hour `skip` on, written once.
class LogFile {
public:
    LogFile(const std::string& tag, std::size_t hours, std::size_t skip = 0)
        : m_path(fs::temp_directory_path() /
                 ("darvelon-bench-cli-" + tag + "-" + std::to_string(::getpid()) + ".dcc")) {
        bench::EngineStream stream;
        std::uint8_t f[9];
        for (std::size_t i = 0; i < skip * bench::kFramesPerHour; ++i) stream.next(f);
        std::ofstream out(m_path, std::ios::binary);
        std::vector<std::uint8_t> block(9 * bench::kFramesPerHour);
        for (std::size_t h = 0; h < hours; ++h) {
            for (std::size_t i = 0; i < bench::kFramesPerHour; ++i)
                stream.next(*reinterpret_cast<std::uint8_t(*)[9]>(block.data() + 9 * i));
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
        }
    }
    ~LogFile() {
        std::error_code ec;
        fs::remove(m_path, ec);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    std::string path() const { return m_path.string(); }

private:
    fs::path m_path;
};

void report(const char* what, const Timing& t) {
    std::printf("%-52s %8.1f ms wall %8.1f ms CPU\n", what, t.wallMs, t.cpuMs);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::max(1, std::atoi(argv[2]));
    const std::string cli = DARVELON_CLI;

    const LogFile day("day", 24);
    const LogFile hour("hour", 1);
    const LogFile otherHour("other-hour", 1, 1);
    std::printf("median of %d fresh processes each; logs in the page cache\n", runs);
    // The engine here sweeps 850 to 6850 rpm, so a pull ends at 6500.
    const auto pulls = median({cli, "pulls", day.path(), "--low", "3000", "--high", "6500"}, runs);
    const auto one = median({cli, "curve", hour.path()}, runs);
    const auto against = median({cli, "curve", hour.path(), "--against", otherHour.path()}, runs);
    if (!pulls || !one || !against) return 2;  // the logs go with their owners
    report("pulls of 24 h (332 MB)", *pulls);
    report("curve of 1 h", *one);
    report("curve of 1 h against another 1 h", *against);
    const bool pullsMet = pulls->wallMs < 1000;
    const bool againstMet = against->wallMs <= 2 * one->wallMs;
    std::printf("pulls of a day under 1 s: %s\n", pullsMet ? "met" : "MISSED");
    std::printf("comparison within twice one curve: %s (%.2f x wall, %.2f x CPU)\n", againstMet ? "met" : "MISSED",
                against->wallMs / one->wallMs, against->cpuMs / one->cpuMs);
    return pullsMet && againstMet ? 0 : 1;
}
