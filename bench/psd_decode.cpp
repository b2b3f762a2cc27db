// The merged image of a 24-megapixel 8-bit RLE Photoshop document with three layers, decoded
// by our reader beside the whole `convert f.psd[0] rgb:/dev/null` process on the same file,
// with the peak memory of our decode against the size of the decoded picture.
#include "bench/peer_tools.h"
#include "readers/psd/psd_graphic.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using vistarel::bench::RatioReporter;
using vistarel::bench::Run;

// The document stays on disk between runs and is made only when absent, so a change to the
// arguments in main shows only after this file is deleted.
const std::string kDocument = "/tmp/vistarel_bench_24mp_layers.psd";

// Each iteration makes a new reader, so the allocation and release of the picture are timed along
// with the decode.
void Ours(benchmark::State &state) {
    for (auto _ : state) {
        vistarel::readers::TPSDGraphic reader;
        try {
            reader.LoadFromFile(kDocument);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
        }
        // Keeps the compiler from treating the decoded pixels as unused and dropping work that
        // leads to them.
        benchmark::DoNotOptimize(reader.Picture().Pixels().data());
    }
}

// Times the process from its start to its exit, so its loading counts too. Writing raw RGB to
// /dev/null makes the tool decode the pixels without a disk write. A tool that cannot start gives
// -1 and is reported like one that fails.
void Convert(benchmark::State &state) {
    for (auto _ : state)
        if (Run({"convert", kDocument + "[0]", "rgb:/dev/null"}) != 0)
            state.SkipWithError("convert failed");
}

// The clock is used because the CPU time of a child process is not charged to this one.
// UseRealTime also adds "/real_time" to the benchmark's name, which main searches for.
BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Convert)->Unit(benchmark::kMillisecond)->UseRealTime();

// On Linux ru_maxrss is in kilobytes and is a high-water mark that never falls. RUSAGE_SELF leaves
// out the children, so a convert run that made the document does not weigh on it.
long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv) {
    // The first picture is the merged image and the three in parentheses are the layers. No shell
    // is involved, so the parentheses need no escaping. When the file exists, && stops before
    // convert is started.
    if (!std::filesystem::exists(kDocument) && Run({"convert",
                                                    "-size",
                                                    "6000x4000",
                                                    "plasma:fractal",
                                                    "(",
                                                    "-size",
                                                    "3000x2000",
                                                    "plasma:fractal",
                                                    ")",
                                                    "(",
                                                    "-size",
                                                    "2000x3000",
                                                    "gradient:red-blue",
                                                    ")",
                                                    "(",
                                                    "-size",
                                                    "6000x4000",
                                                    "xc:navy",
                                                    ")",
                                                    "-depth",
                                                    "8",
                                                    "-compress",
                                                    "RLE",
                                                    kDocument}) != 0) {
        std::fprintf(stderr, "cannot make %s with ImageMagick\n", kDocument.c_str());
        return 1;
    }
    // Peak memory of one decode, measured first, before the benchmark's own runs.
    const long before = PeakKilobytes();
    // Declared outside the block because the reader, and its picture with it, is gone before the
    // ratio is printed.
    long pictureBytes = 0;
    {
        vistarel::readers::TPSDGraphic reader;
        reader.LoadFromFile(kDocument);
        pictureBytes = long(reader.Picture().Pixels().size());
    }
    // The reader is already destroyed here, but the high-water mark still holds the peak of its
    // decode.
    const long peak = PeakKilobytes();
    // The growth is in kilobytes and the picture in bytes: a growth of 140625 for a picture of
    // 72000000 prints 137.3 MB, 68.7 MB and a ratio of 2.00.
    std::printf("peak memory of one decode: %.1f MB above the start, decoded picture %.1f MB, "
                "ratio %.2f\n",
                double(peak - before) / 1024, double(pictureBytes) / 1048576,
                double(peak - before) * 1024 / double(pictureBytes));

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark that was filtered out or failed has no entry in times, and then no ratio is
    // printed. The times are in milliseconds because both benchmarks set that unit.
    const auto ours = reporter.times.find("Ours/real_time");
    const auto theirs = reporter.times.find("Convert/real_time");
    if (ours != reporter.times.end() && theirs != reporter.times.end())
        std::printf("ours %.1f ms, convert %.1f ms, ratio ours/convert %.2f\n", ours->second,
                    theirs->second, ours->second / theirs->second);
    benchmark::Shutdown();
    return 0;
}
