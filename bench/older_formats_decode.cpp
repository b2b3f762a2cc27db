// A 6000 x 4000 picture as run-length Targa, run-length SGI, 24-bit PCX, 256-colour GIF and raw
// PPM, decoded by our readers beside the whole processes of netpbm's tgatoppm, sgitopnm,
// pcxtoppm, giftopnm and ppmtoppm and of ImageMagick's convert on the same files, in the same
// run; then the peak memory of one decode of each file, ours (a process of its own that decodes
// once) against the decoded picture's size, and the peers'.
#include "bench/peer_tools.h"
#include "bench/reader_decode.h"
#include "readers/gif/gif_graphic.h"
#include "readers/pcx/pcx_graphic.h"
#include "readers/ppm/ppm_graphic.h"
#include "readers/sgi/sgi_graphic.h"
#include "readers/targa/targa_graphic.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using vistarel::bench::RatioReporter;
using vistarel::bench::Run;

const std::string kPicture = "/tmp/vistarel_bench_24mp.ppm";

struct Format {
    std::string name; // Tga, Sgi...
    std::string file;
    std::string netpbm; // the netpbm tool that reads the file
    bool netpbmReadsStdin;
    std::vector<std::string> make;
    void (*decode)(benchmark::State &, const std::string &);
    size_t (*decodeOnce)(const std::string &); // the decoded picture's bytes
};

template <typename Reader> size_t DecodeOnce(const std::string &file) {
    Reader reader;
    reader.LoadFromFile(file);
    return reader.Picture().Pixels().size();
}

template <typename Reader>
Format Make(std::string name, std::string file, std::string netpbm, std::vector<std::string> make) {
    const bool stdinOnly = netpbm == "ppmtoppm";
    return {std::move(name),   std::move(file), std::move(netpbm),
            stdinOnly,         std::move(make), vistarel::bench::DecodeWithReader<Reader>,
            DecodeOnce<Reader>};
}

const std::vector<Format> &Formats() {
    using namespace vistarel::readers;
    const std::string tga = "/tmp/vistarel_bench_24mp_rle.tga";
    const std::string sgi = "/tmp/vistarel_bench_24mp_rle.sgi";
    const std::string pcx = "/tmp/vistarel_bench_24mp.pcx";
    const std::string gif = "/tmp/vistarel_bench_24mp.gif";
    static const std::vector<Format> formats = {
        Make<TTargaGraphic>("Tga", tga, "tgatoppm",
                            {"convert", kPicture, "-compress", "RLE", "-orient", "TopLeft", tga}),
        Make<TSGIGraphic>("Sgi", sgi, "sgitopnm", {"convert", kPicture, "-compress", "RLE", sgi}),
        Make<TPCXGraphic>("Pcx", pcx, "pcxtoppm", {"convert", kPicture, pcx}),
        Make<TGIFGraphic>("Gif", gif, "giftopnm",
                          {"convert", kPicture, "+dither", "-colors", "256", gif}),
        Make<TPPMGraphic>("Ppm", kPicture, "ppmtoppm", {}),
    };
    return formats;
}

std::string Netpbm(const Format &f) {
    return f.netpbm + (f.netpbmReadsStdin ? " < " : " ") + f.file + " > /dev/null";
}
std::string Magick(const Format &f) {
    return "convert " + f.file + " rgb:- > /dev/null";
}

bool MakeFiles() {
    namespace fs = std::filesystem;
    if (!fs::exists(kPicture) && Run({"convert", "-seed", "1", "-size", "6000x4000",
                                      "plasma:fractal", "-depth", "8", kPicture}) != 0)
        return false;
    for (const Format &f : Formats())
        if (!fs::exists(f.file) && Run(f.make) != 0)
            return false;
    return true;
}

// The peak resident memory of this process's memory map (not of the processes it replaced
// with exec, which getrusage would count).
long PeakKilobytes() {
    std::FILE *status = std::fopen("/proc/self/status", "r");
    long kilobytes = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kilobytes) == 1)
            break;
    if (status)
        std::fclose(status);
    return kilobytes;
}

// The process started for one decode: its peak memory above its start, and its whole peak.
int PeakOfOneDecode(const std::string &name) {
    for (const Format &f : Formats()) {
        if (f.name != name)
            continue;
        const long before = PeakKilobytes();
        size_t pictureBytes = 0;
        try {
            pictureBytes = f.decodeOnce(f.file);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: %s\n", f.file.c_str(), e.what());
            return 1;
        }
        const long peak = PeakKilobytes();
        std::printf("Ours%s peak memory %.1f MB above the start (process %.1f MB), decoded "
                    "picture %.1f MB, ratio %.2f\n",
                    name.c_str(), double(peak - before) / 1024, double(peak) / 1024,
                    double(pictureBytes) / 1048576,
                    double(peak - before) * 1024 / double(pictureBytes));
        return 0;
    }
    return 2;
}

// Measured before anything else, while this process is small: a process started from it
// counts this process's peak so far in its own.
void PrintPeaks() {
    std::printf("peak memory (this process so far: %.1f MB)\n", double(PeakKilobytes()) / 1024);
    std::fflush(stdout);
    for (const Format &f : Formats()) {
        Run({"/proc/self/exe", "--peak-of-one-decode", f.name});
        long netpbm = 0, magick = 0;
        Run({"sh", "-c", Netpbm(f) + " 2> /dev/null"}, false, &netpbm);
        Run({"sh", "-c", Magick(f)}, false, &magick);
        std::printf("  %s %.1f MB, convert %.1f MB\n", f.netpbm.c_str(), double(netpbm) / 1024,
                    double(magick) / 1024);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak-of-one-decode") == 0)
        return PeakOfOneDecode(argv[2]);
    if (!MakeFiles()) {
        std::fprintf(stderr, "cannot make the pictures with ImageMagick\n");
        return 1;
    }
    PrintPeaks();
    for (const Format &f : Formats()) {
        auto timed = [](benchmark::internal::Benchmark *b) {
            b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
        };
        timed(benchmark::RegisterBenchmark(("Ours" + f.name).c_str(), f.decode, f.file));
        timed(benchmark::RegisterBenchmark(("Netpbm" + f.name).c_str(),
                                           vistarel::bench::RunPeerTool,
                                           std::vector<std::string>{"sh", "-c", Netpbm(f)}));
        timed(benchmark::RegisterBenchmark(("Convert" + f.name).c_str(),
                                           vistarel::bench::RunPeerTool,
                                           std::vector<std::string>{"sh", "-c", Magick(f)}));
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto time = [&](const std::string &name) {
        const auto t = reporter.times.find(name + "/min_time:2.000/real_time");
        return t == reporter.times.end() ? 0.0 : t->second;
    };
    for (const Format &f : Formats()) {
        const double ours = time("Ours" + f.name);
        const double netpbm = time("Netpbm" + f.name), magick = time("Convert" + f.name);
        if (ours == 0 || netpbm == 0 || magick == 0)
            continue;
        std::printf("Ours%s %.1f ms, %s %.1f ms (ratio %.2f), convert %.1f ms (ratio %.2f)\n",
                    f.name.c_str(), ours, f.netpbm.c_str(), netpbm, ours / netpbm, magick,
                    ours / magick);
    }
    benchmark::Shutdown();
    return 0;
}
