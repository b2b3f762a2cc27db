// Scaled JPEG decoding of a 24-megapixel photo at 1/2, 1/4 and 1/8, ours beside the whole
// `djpeg -scale 1/N -dct fast -nosmooth` process on the same file.
#include "bench/peer_tools.h"
#include "platform/jpeg.h"

#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using vistarel::bench::RatioReporter;
using vistarel::bench::Run;

// Both benchmarks read this one file, so they decode identical bytes. A file already at this path
// is reused as it is, whatever its size or quality.
const std::string kPhoto = "/tmp/vistarel_bench_24mp.jpg";

void Ours(benchmark::State &state) {
    vistarel::jpeg::DecodeOptions options;
    options.divisor = int(state.range(0));
    const QString path = QString::fromStdString(kPhoto);
    for (auto _ : state) {
        // Declared inside the loop, so each iteration also pays for allocating and freeing the
        // picture.
        vistarel::jpeg::Decoded decoded;
        if (!vistarel::jpeg::DecodeFile(path, decoded, options))
            state.SkipWithError("decode failed");
        // Nothing reads the pixels, so this keeps the compiler from treating the decode as dead
        // code.
        benchmark::DoNotOptimize(decoded.image.constBits());
    }
}

void Djpeg(benchmark::State &state) {
    const std::string scale = "1/" + std::to_string(state.range(0));
    for (auto _ : state) {
        if (Run({"djpeg", "-scale", scale, "-dct", "fast", "-nosmooth", "-outfile", "/dev/null",
                 kPhoto}) != 0)
            state.SkipWithError("djpeg failed");
    }
}

// Wall-clock time is needed for a fair pairing, because a child process's work does not show in
// this process's own CPU time. It also puts "/real_time" into the benchmark names, which main
// searches for.
BENCHMARK(Ours)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Djpeg)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    if (!std::filesystem::exists(kPhoto) &&
        Run({"convert", "-size", "6000x4000", "plasma:fractal", "-quality", "90", kPhoto}) != 0) {
        std::fprintf(stderr, "cannot make %s with ImageMagick\n", kPhoto.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These divisors must match the registered Arg values. For 4 the keys become
    // "Ours/4/real_time" and "Djpeg/4/real_time"; if a command-line filter left either one out,
    // its lookup fails and no ratio is printed for that divisor.
    for (int divisor : {2, 4, 8}) {
        const std::string suffix = fmt::format("/{}/real_time", divisor);
        std::string oursName = "Ours", theirName = "Djpeg";
        oursName += suffix;
        theirName += suffix;
        const auto ours = reporter.times.find(oursName);
        const auto theirs = reporter.times.find(theirName);
        if (ours != reporter.times.end() && theirs != reporter.times.end())
            std::printf("1/%d: ours %.2f ms, djpeg %.2f ms, ratio ours/djpeg %.2f\n", divisor,
                        ours->second, theirs->second, ours->second / theirs->second);
    }
    benchmark::Shutdown();
    return 0;
}
