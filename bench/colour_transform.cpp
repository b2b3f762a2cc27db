// Converting a 24-megapixel photo from an Adobe RGB-like profile to sRGB: ours (Little CMS,
// rows split over the cores) beside ImageMagick's -profile conversion of the same pixels, in
// the same run. ImageMagick's time includes reading and writing the raw pixels, so its plain
// copy of them is timed as well: the difference is its conversion alone. Run it under
// `taskset -c 0-3` for the figure on four cores: the transform uses the cores it may run on.
#include "app/utilitaires.h"
#include "bench/peer_tools.h"
#include "tools/viewer/gestion_couleurs.h"

#include <QByteArray>
#include <QImage>
#include <QThread>

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

using vistarel::bench::RatioReporter;
using vistarel::bench::Run;

// 6000 x 4000 is 24 million pixels: 72,000,000 bytes in the raw file at 3 bytes each.
constexpr int kLargeur = 6000, kHauteur = 4000;
const std::string kDossier = "/tmp/vistarel_bench_colour";
const std::string kPixels = kDossier + "/photo.rgb";
const std::string kSource = kDossier + "/adobe.icc";
const std::string kDest = kDossier + "/srgb.icc";

QByteArray ProfilAdobe() {
    cmsCIExyY blanc;
    cmsWhitePointFromTemp(&blanc, 6504);
    const cmsCIExyYTRIPLE primaires = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *courbe = cmsBuildGamma(nullptr, 2.19921875);
    // One curve serves red, green and blue, so the three entries alias a single allocation, which
    // is freed once.
    cmsToneCurve *courbes[3] = {courbe, courbe, courbe};
    cmsHPROFILE profil = cmsCreateRGBProfile(&blanc, &primaires, courbes);
    cmsFreeToneCurve(courbe);
    cmsUInt32Number taille = 0;
    // With no buffer, this first call only yields the size; the second fills the array allocated
    // from it.
    cmsSaveProfileToMem(profil, nullptr, &taille);
    QByteArray octets(int(taille), '\0');
    cmsSaveProfileToMem(profil, octets.data(), &taille);
    cmsCloseProfile(profil);
    return octets;
}

// Built on first use and then shared: Preparer writes these pixels to disk and Ours copies them,
// so both sides convert the same picture. The fixed seed repeats it from run to run. Red follows x
// and green follows y (x = 3000 gives 3000 * 255 / 6000 = 127); without the random blue, runs of
// about 23 neighbouring pixels would be identical.
QImage &Photo() {
    static QImage photo = [] {
        QImage image(kLargeur, kHauteur, QImage::Format_RGB32);
        std::mt19937 hasard(5);
        for (int y = 0; y < kHauteur; ++y) {
            auto *ligne = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < kLargeur; ++x)
                ligne[x] = qRgb((x * 255) / kLargeur, (y * 255) / kHauteur, int(hasard() & 0xFF));
        }
        return image;
    }();
    return photo;
}

void Ours(benchmark::State &state) {
    TGestionCouleurs gestion;
    const QByteArray profil = ProfilAdobe();
    for (auto _ : state) {
        state.PauseTiming();
        // The result lands in the image passed in, so each pass needs fresh source pixels. copy()
        // duplicates them at once, while the clock is stopped; a plain assignment would share the
        // data and move the duplication into the timed part.
        QImage image = Photo().copy();
        state.ResumeTiming();
        if (!gestion.Appliquer(image, profil))
            state.SkipWithError("no transform");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["threads"] = double(QThread::idealThreadCount());
}

// Raw pixels carry no header or profile, so size and depth must come before the input. The first
// -profile then declares the source colours and the second converts them.
void Magick(benchmark::State &state) {
    const std::string taille = std::to_string(kLargeur) + "x" + std::to_string(kHauteur);
    for (auto _ : state)
        if (Run({"convert", "-size", taille, "-depth", "8", "rgb:" + kPixels, "-profile", kSource,
                 "-intent", "Perceptual", "-profile", kDest, "rgb:/dev/null"}) != 0)
            state.SkipWithError("convert failed");
}

void MagickCopy(benchmark::State &state) {
    const std::string taille = std::to_string(kLargeur) + "x" + std::to_string(kHauteur);
    for (auto _ : state)
        if (Run({"convert", "-size", taille, "-depth", "8", "rgb:" + kPixels, "rgb:/dev/null"}) !=
            0)
            state.SkipWithError("convert failed");
}

// Wall time is needed because the work runs in other threads or in a child process, which the main
// thread's CPU time would miss.
BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
// The fixed count becomes part of the reported name, which main looks up as "/iterations:3";
// change both together.
BENCHMARK(Magick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MagickCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

bool Preparer() {
    std::filesystem::create_directories(kDossier);
    // Set by hand, final "/" included, because InitialiserUtilitaires is not called here.
    RepertoireAppli = QString::fromStdString(kDossier) + QLatin1Char('/');
    const QByteArray adobe = ProfilAdobe();
    std::ofstream(kSource, std::ios::binary).write(adobe.constData(), adobe.size());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const bool ok = cmsSaveProfileToFile(srgb, kDest.c_str());
    cmsCloseProfile(srgb);
    std::ofstream pixels(kPixels, std::ios::binary);
    // Drops the fourth byte of each RGB32 pixel. Rows are written one by one at width * 3 bytes,
    // since QImage may pad its scan lines.
    const QImage rgb = Photo().convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y)
        pixels.write(reinterpret_cast<const char *>(rgb.constScanLine(y)), kLargeur * 3);
    return ok && pixels.good();
}

} // namespace

int main(int argc, char **argv) {
    if (!Preparer()) {
        std::fprintf(stderr, "cannot prepare %s\n", kDossier.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.times.find("Ours/real_time");
    const auto magick = reporter.times.find("Magick/iterations:3/real_time");
    const auto copie = reporter.times.find("MagickCopy/iterations:3/real_time");
    // A command-line filter can leave out a benchmark; the summary needs all three.
    if (ours != reporter.times.end() && magick != reporter.times.end() &&
        copie != reporter.times.end()) {
        // For example, 900 ms whole and 300 ms copying leave 600 ms; ours at 60 ms then prints a
        // ratio of 0.10, and below 1 means ours is faster.
        const double leur = magick->second - copie->second;
        std::printf("24 MP: ours %.1f ms on %u threads; ImageMagick -profile %.1f ms (whole "
                    "process %.1f ms, raw copy %.1f ms); ratio ours/ImageMagick %.2f\n",
                    ours->second, unsigned(QThread::idealThreadCount()), leur, magick->second,
                    copie->second, ours->second / leur);
    }
    benchmark::Shutdown();
    return 0;
}
