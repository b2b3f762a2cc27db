// Shared by the benchmarks that time a peer tool beside our code: running the tool as a
// process, and keeping each benchmark's real time to print the ratios at the end.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace vistarel::bench {

// The tool's exit code, or -1 when it could not start or died by a signal. `silencieux`
// sends its standard output to /dev/null (a listing of 20,000 names, say); `peakKilobytes`,
// when given, receives the peak resident memory of the process and of the processes it waited
// for.
inline int Run(std::vector<std::string> args, bool silencieux = false,
               long *peakKilobytes = nullptr) {
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (silencieux)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int lance = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (lance != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return -1;
    if (peakKilobytes)
        *peakKilobytes = usage.ru_maxrss;
    return WEXITSTATUS(status);
}

// A benchmark run several times (its repetitions interleaved with its peer's, so that a
// drift of the machine weighs on both) is taken at its median.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                std::vector<double> &seen = samples_[run.benchmark_name()];
                seen.push_back(run.GetAdjustedRealTime());
                std::vector<double> sorted = seen;
                std::sort(sorted.begin(), sorted.end());
                const std::size_t n = sorted.size();
                times[run.benchmark_name()] =
                    n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;

private:
    std::map<std::string, std::vector<double>> samples_;
};

} // namespace vistarel::bench
