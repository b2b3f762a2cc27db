// A 6000 x 4000 picture as run-length Targa, run-length SGI, 24-bit PCX and 256-colour GIF,
// decoded by our readers beside the whole processes of netpbm's tgatoppm, sgitopnm, pcxtoppm
// and giftopnm and of ImageMagick's convert on the same files, in the same run.
#include "bench/peer_tools.h"
#include "bench/reader_decode.h"
#include "readers/gif/gif_graphic.h"
#include "readers/pcx/pcx_graphic.h"
#include "readers/sgi/sgi_graphic.h"
#include "readers/targa/targa_graphic.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using vistarel::bench::RatioReporter;
using vistarel::bench::Run;

const std::string kPicture = "/tmp/vistarel_bench_24mp.ppm";
const std::string kTga = "/tmp/vistarel_bench_24mp_rle.tga";
const std::string kSgi = "/tmp/vistarel_bench_24mp_rle.sgi";
const std::string kPcx = "/tmp/vistarel_bench_24mp.pcx";
const std::string kGif = "/tmp/vistarel_bench_24mp.gif";

void Tool(benchmark::State &state, const std::string &command) {
    vistarel::bench::RunPeerTool(state, {"sh", "-c", command + " > /dev/null"});
}

void OursTga(benchmark::State &s) {
    vistarel::bench::DecodeWithReader<vistarel::readers::TTargaGraphic>(s, kTga);
}
void Tgatoppm(benchmark::State &s) {
    Tool(s, "tgatoppm " + kTga);
}
void ConvertTga(benchmark::State &s) {
    Tool(s, "convert " + kTga + " rgb:-");
}
void OursSgi(benchmark::State &s) {
    vistarel::bench::DecodeWithReader<vistarel::readers::TSGIGraphic>(s, kSgi);
}
void Sgitopnm(benchmark::State &s) {
    Tool(s, "sgitopnm " + kSgi);
}
void ConvertSgi(benchmark::State &s) {
    Tool(s, "convert " + kSgi + " rgb:-");
}
void OursPcx(benchmark::State &s) {
    vistarel::bench::DecodeWithReader<vistarel::readers::TPCXGraphic>(s, kPcx);
}
void Pcxtoppm(benchmark::State &s) {
    Tool(s, "pcxtoppm " + kPcx);
}
void ConvertPcx(benchmark::State &s) {
    Tool(s, "convert " + kPcx + " rgb:-");
}
void OursGif(benchmark::State &s) {
    vistarel::bench::DecodeWithReader<vistarel::readers::TGIFGraphic>(s, kGif);
}
void Giftopnm(benchmark::State &s) {
    Tool(s, "giftopnm " + kGif);
}
void ConvertGif(benchmark::State &s) {
    Tool(s, "convert " + kGif + " rgb:-");
}

#define TIMED(f) BENCHMARK(f)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2)
TIMED(OursTga);
TIMED(Tgatoppm);
TIMED(ConvertTga);
TIMED(OursSgi);
TIMED(Sgitopnm);
TIMED(ConvertSgi);
TIMED(OursPcx);
TIMED(Pcxtoppm);
TIMED(ConvertPcx);
TIMED(OursGif);
TIMED(Giftopnm);
TIMED(ConvertGif);

bool Make() {
    namespace fs = std::filesystem;
    if (!fs::exists(kPicture) && Run({"convert", "-seed", "1", "-size", "6000x4000",
                                      "plasma:fractal", "-depth", "8", kPicture}) != 0)
        return false;
    const std::pair<std::string, std::vector<std::string>> files[] = {
        {kTga, {"convert", kPicture, "-compress", "RLE", "-orient", "TopLeft", kTga}},
        {kSgi, {"convert", kPicture, "-compress", "RLE", kSgi}},
        {kPcx, {"convert", kPicture, kPcx}},
        {kGif, {"convert", kPicture, "+dither", "-colors", "256", kGif}},
    };
    for (const auto &[file, command] : files)
        if (!fs::exists(file) && Run(command) != 0)
            return false;
    return true;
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
    auto ratio = [&](const char *ours, const char *peer) {
        const auto a = reporter.times.find(std::string(ours) + "/min_time:2.000/real_time");
        const auto b = reporter.times.find(std::string(peer) + "/min_time:2.000/real_time");
        if (a != reporter.times.end() && b != reporter.times.end())
            std::printf("%s %.1f ms, %s %.1f ms, ratio %.2f\n", ours, a->second, peer, b->second,
                        a->second / b->second);
    };
    for (const auto &[ours, netpbm, magick] : {std::tuple{"OursTga", "Tgatoppm", "ConvertTga"},
                                               std::tuple{"OursSgi", "Sgitopnm", "ConvertSgi"},
                                               std::tuple{"OursPcx", "Pcxtoppm", "ConvertPcx"},
                                               std::tuple{"OursGif", "Giftopnm", "ConvertGif"}}) {
        ratio(ours, netpbm);
        ratio(ours, magick);
    }
    benchmark::Shutdown();
    return 0;
}
