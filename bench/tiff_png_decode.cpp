// A 6000 x 4000 LZW RGB TIFF and a 6000 x 4000 PNG decoded by our readers, beside the
// whole processes of libtiff's tiff2rgba and netpbm's pngtopam (libpng) on the same files and
// ImageMagick's convert on both, in the same run.
#include "bench/peer_tools.h"
#include "bench/reader_decode.h"
#include "readers/png/png_graphic.h"
#include "readers/tiff/tiff_graphic.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using vistarel::bench::RatioReporter;
using vistarel::bench::Run;

// The common source: the TIFF and the PNG are both made from it, so the two formats hold the same
// picture.
const std::string kPicture = "/tmp/vistarel_bench_24mp.ppm";
const std::string kTiff = "/tmp/vistarel_bench_24mp_lzw.tif";
const std::string kPng = "/tmp/vistarel_bench_24mp.png";
// On Linux /dev/shm is held in memory, so the tool that must write a file is not slowed by a disk.
const std::string kOut = "/dev/shm/vistarel_bench_out";

void OursTiff(benchmark::State &state) {
    vistarel::bench::DecodeWithReader<vistarel::readers::TTIFFGraphic>(state, kTiff);
}
void OursPng(benchmark::State &state) {
    vistarel::bench::DecodeWithReader<vistarel::readers::TPNGGraphic>(state, kPng);
}

// The output is left uncompressed, so that no compression time is added to the decode being
// compared.
void Tiff2Rgba(benchmark::State &state) {
    vistarel::bench::RunPeerTool(state, {"tiff2rgba", "-c", "none", kTiff, kOut + ".tif"});
}
void ConvertTiff(benchmark::State &state) {
    vistarel::bench::RunPeerTool(state, {"convert", kTiff, "rgb:/dev/null"});
}
// The shell is there for the redirection, as the tool writes its picture to standard output; its
// start is part of the time. The path goes into the command unquoted, so kPng must stay free of
// spaces and shell characters.
void Pngtopam(benchmark::State &state) {
    vistarel::bench::RunPeerTool(state, {"sh", "-c", "pngtopam " + kPng + " > /dev/null"});
}
void ConvertPng(benchmark::State &state) {
    vistarel::bench::RunPeerTool(state, {"convert", kPng, "rgb:/dev/null"});
}

// MinTime(2) adds "/min_time:2.000" to each name, before "/real_time". The lookup in main spells
// out both suffixes, so a change of these options must be made there too, or the ratios are no
// longer printed.
BENCHMARK(OursTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(Tiff2Rgba)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(ConvertTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(OursPng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(Pngtopam)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(ConvertPng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Makes the missing files in order, the source picture first because the other two are converted
// from it. Existing files are kept: deleting only the source makes a new one but leaves the old
// TIFF and PNG in place.
bool Make() {
    namespace fs = std::filesystem;
    // The fixed seed makes the random plasma repeatable from one making to the next.
    if (!fs::exists(kPicture) && Run({"convert", "-seed", "1", "-size", "6000x4000",
                                      "plasma:fractal", "-depth", "8", kPicture}) != 0)
        return false;
    if (!fs::exists(kTiff) && Run({"convert", kPicture, "-compress", "LZW", kTiff}) != 0)
        return false;
    // True at once when the PNG exists; otherwise the result of the conversion decides.
    return fs::exists(kPng) || Run({"convert", kPicture, kPng}) == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (!Make()) {
        std::fprintf(stderr, "cannot make the pictures with ImageMagick\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints one line for a reader and a peer, or nothing when either has no time, as after a
    // filter or an error. A ratio below 1 means that our reader took less time.
    auto ratio = [&](const char *ours, const char *peer) {
        const auto a = reporter.times.find(std::string(ours) + "/min_time:2.000/real_time");
        const auto b = reporter.times.find(std::string(peer) + "/min_time:2.000/real_time");
        if (a != reporter.times.end() && b != reporter.times.end())
            std::printf("%s %.1f ms, %s %.1f ms, ratio %.2f\n", ours, a->second, peer, b->second,
                        a->second / b->second);
    };
    ratio("OursTiff", "Tiff2Rgba");
    ratio("OursTiff", "ConvertTiff");
    ratio("OursPng", "Pngtopam");
    ratio("OursPng", "ConvertPng");
    // Only Tiff2Rgba writes this file. When it was filtered out, remove finds nothing and simply
    // returns false.
    std::filesystem::remove(kOut + ".tif");
    benchmark::Shutdown();
    return 0;
}
