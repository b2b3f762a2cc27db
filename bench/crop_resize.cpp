// Crop-and-resize of many 24-megapixel JPEGs to 16:9 at 1920 pixels: the crop tool's
// automatic run (its batch runner, one photo per core, DCT-scaled decode) beside ImageMagick's
// `convert -crop ... -resize 1920x` on the same files in the same run, one process per file,
// run one after another and then one per core. The number of files is
// $VISTAREL_BENCH_CROP_FILES (200 by default).
#include "app/utilitaires.h"
#include "bench/peer_tools.h"
#include "tools/crop/recadrage.h"
#include "tools/sortie_photo/traitement_lot.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using vistarel::bench::RatioReporter;
using vistarel::bench::Run;
namespace fs = std::filesystem;

// Fixed working folder: modele.jpg and the copies in src stay from one run to the next, while out
// is emptied before each measured pass.
const fs::path kDossier = "/tmp/vistarel_bench_crop";
// Paths of the source copies, filled by main before the benchmarks start. Nothing changes the list
// afterwards, so the worker threads index it without a lock.
std::vector<std::string> fichiers;

// Called with the timer paused, so the deletion is not measured and no pass finds the files of the
// previous one.
void ViderSortie() {
    fs::remove_all(kDossier / "out");
    fs::create_directories(kDossier / "out");
}

void Ours(benchmark::State &state) {
    vistarel::recadrage::TOptions options;
    options.rapport = {16, 9};
    options.taille.mode = vistarel::recadrage::TModeTaille::MaxLargeurHauteur;
    options.taille.maxL = 1920;
    // The width is the limit that counts: a 16:9 picture 1920 wide is 1080 high, far below 65000.
    options.taille.maxH = 65000;
    options.repertoire = QString::fromStdString((kDossier / "out").string());
    options.suffixe = QStringLiteral("_16x9");
    options.conserverExif = false;
    for (auto _ : state) {
        state.PauseTiming();
        ViderSortie();
        state.ResumeTiming();
        vistarel::outils::TTraitementLot lot;
        int echecs = 0;
        // One slot per file, sized before the launch: each callback writes only its own index, so
        // the results need no lock.
        std::vector<vistarel::recadrage::TIssue> issues(fichiers.size());
        lot.Lancer(
            int(fichiers.size()),
            [&](int i) {
                issues[size_t(i)] = vistarel::recadrage::EnregistreImage(
                                        options, QString::fromStdString(fichiers[size_t(i)]))
                                        .issue;
            },
            int(std::max(1u, std::thread::hardware_concurrency())));
        // The callbacks hold references to locals of this iteration, so the wait must come before
        // the results are read and before these locals go away. It also keeps the whole batch
        // inside the measured time.
        lot.Attendre();
        for (auto issue : issues)
            echecs += issue != vistarel::recadrage::TIssue::Ecrit;
        if (echecs)
            state.SkipWithError("crop failed");
    }
}

std::vector<std::string> Commande(size_t i) {
    // The crop is worked out for the 6000 x 4000 model: 6000 * 9 / 16 = 3375 rows, and (4000 -
    // 3375) / 2 = 312 rows skipped at the top. Another model size needs other numbers here. The
    // index in the output name keeps parallel processes from writing the same file.
    return {"convert", fichiers[i],
            "-crop",   "6000x3375+0+312",
            "+repage", "-resize",
            "1920x",   "-quality",
            "90",      (kDossier / "out" / ("im" + std::to_string(i) + ".jpg")).string()};
}

void ImageMagick(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        ViderSortie();
        state.ResumeTiming();
        for (size_t i = 0; i < fichiers.size(); ++i)
            if (Run(Commande(i)) != 0)
                state.SkipWithError("convert failed");
    }
}

void ImageMagickOnePerCore(benchmark::State &state) {
    // hardware_concurrency() may return 0 when the count is unknown; at least one thread must run.
    const unsigned coeurs = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        state.PauseTiming();
        ViderSortie();
        state.ResumeTiming();
        std::atomic<size_t> suivant{0};
        std::atomic<int> echecs{0};
        std::vector<std::thread> fils;
        for (unsigned t = 0; t < coeurs; ++t)
            fils.emplace_back([&] {
                // The atomic increment gives each index to a single thread. Every thread stops on
                // its first index past the end, so with 200 files and 8 threads the counter
                // finishes at 208.
                for (size_t i = suivant++; i < fichiers.size(); i = suivant++)
                    echecs += Run(Commande(i)) != 0;
            });
        // The threads use the counters by reference, and destroying a thread that was not joined
        // would end the program.
        for (auto &f : fils)
            f.join();
        if (echecs)
            state.SkipWithError("convert failed");
    }
}

// Real time is needed because the work happens in other threads or processes. UseRealTime and
// Iterations(1) also become part of the reported name, which main looks up: change them in both
// places.
BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(ImageMagickOnePerCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    InitialiserUtilitaires();
    const char *n = std::getenv("VISTAREL_BENCH_CROP_FILES");
    // atoi gives 0 for text that is not a number, which then becomes one file.
    const int nombre = n ? std::max(1, std::atoi(n)) : 200;
    fs::create_directories(kDossier / "src");
    const fs::path modele = kDossier / "modele.jpg";
    if (!fs::exists(modele) && Run({"convert", "-size", "6000x4000", "plasma:fractal", "-quality",
                                    "92", modele.string()}) != 0) {
        std::fprintf(stderr, "cannot make %s with ImageMagick\n", modele.string().c_str());
        return 1;
    }
    for (int i = 0; i < nombre; ++i) {
        const fs::path f = kDossier / "src" / ("p" + std::to_string(i) + ".jpg");
        // Copies already present are reused, so a larger count only adds the missing ones.
        if (!fs::exists(f))
            fs::copy_file(modele, f);
        fichiers.push_back(f.string());
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.times.find("Ours/iterations:1/real_time");
    for (const char *pair : {"ImageMagick", "ImageMagickOnePerCore"}) {
        const auto theirs = reporter.times.find(std::string(pair) + "/iterations:1/real_time");
        // A benchmark left out by a command-line filter has no time, and its pair is skipped. A
        // ratio below 1 means that ours took less time.
        if (ours != reporter.times.end() && theirs != reporter.times.end())
            std::printf("%d files: ours %.0f ms, %s %.0f ms, ratio %.2f\n", nombre, ours->second,
                        pair, theirs->second, ours->second / theirs->second);
    }
    benchmark::Shutdown();
    return 0;
}
