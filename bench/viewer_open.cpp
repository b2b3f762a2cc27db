// Opening a 24-megapixel JPEG in the viewer fitted in a 1920 x 1080 view: the time to the
// first picture on screen (half-size decode, fit, quick paint) and to the refined Lanczos
// picture, beside the whole `djpeg -scale 1/2` process on the same file (the decode floor).
#include "app/utilitaires.h"
#include "bench/peer_tools.h"
#include "tools/viewer/fen_image.h"
#include "tools/viewer/vue_image.h"

#include <QApplication>
#include <QString>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using vistarel::bench::RatioReporter;
using vistarel::bench::Run;

const std::string kPhoto = "/tmp/vistarel_bench_24mp.jpg";
// One window serves all the iterations, so its creation is not timed. It is made in Preparer once
// the application exists, and deleted at the end of main.
TFen_Image *Visionneuse = nullptr;

// The window sized so that its picture view is 1920 x 1080.
void Preparer() {
    Visionneuse = new TFen_Image();
    Visionneuse->show();
    // A first size, only there to learn how much room the window takes around its view.
    Visionneuse->resize(2100, 1200);
    QApplication::processEvents();
    // Read after the events are processed, so that the layout has settled. The window then grows
    // or shrinks by the difference: a view of 1880 x 1100 in this window would lead to 2140 x
    // 1180.
    const QSize vue = Visionneuse->ImgView->viewport()->size();
    Visionneuse->resize(Visionneuse->width() + 1920 - vue.width(),
                        Visionneuse->height() + 1080 - vue.height());
    QApplication::processEvents();
}

// Both viewer benchmarks share this loop; `affiner` adds the refinement and a second paint to the
// timed part.
void Ouvrir(benchmark::State &state, bool affiner) {
    const QString chemin = QString::fromStdString(kPhoto);
    for (auto _ : state) {
        Visionneuse->setFichierImage(chemin);
        // repaint() paints before it returns, where update() would only queue the paint and leave
        // it out of the time.
        Visionneuse->ImgView->viewport()->repaint();
        if (affiner) {
            Visionneuse->ImgView->AffinerMaintenant();
            Visionneuse->ImgView->viewport()->repaint();
        }
        // An empty view or an unfinished refinement marks the run as an error, and RatioReporter
        // keeps errors out of its medians.
        if (Visionneuse->ImgView->Vide() || (affiner && !Visionneuse->ImgView->AffinageFait()))
            state.SkipWithError("nothing shown");
        // Emptying the view is not timed. The pending events are handled here too, so that they do
        // not fall into the next iteration.
        state.PauseTiming();
        Visionneuse->ImgView->Effacer();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // Reports the view size really obtained, since a window system may not grant the one
    // requested.
    state.counters["view_w"] = Visionneuse->ImgView->viewport()->width();
    state.counters["view_h"] = Visionneuse->ImgView->viewport()->height();
}

void PremiereImage(benchmark::State &state) {
    Ouvrir(state, false);
}

void ImageAffinee(benchmark::State &state) {
    Ouvrir(state, true);
}

// The process start is included in this time, and the pixels are thrown away.
void DjpegDemi(benchmark::State &state) {
    for (auto _ : state) {
        if (Run({"djpeg", "-scale", "1/2", "-outfile", "/dev/null", kPhoto}) != 0)
            state.SkipWithError("djpeg failed");
    }
}

BENCHMARK(DjpegDemi)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PremiereImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImageAffinee)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    if (!std::filesystem::exists(kPhoto) &&
        Run({"convert", "-size", "6000x4000", "plasma:fractal", "-quality", "90", kPhoto}) != 0) {
        std::fprintf(stderr, "cannot make %s with ImageMagick\n", kPhoto.c_str());
        return 1;
    }
    // Qt needs the application object before any widget, so Preparer comes after it.
    QApplication application(argc, argv);
    InitialiserUtilitaires();
    Preparer();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The djpeg time divides both viewer times: 60 ms against 40 ms gives a ratio of 1.50.
    const auto plancher = reporter.times.find("DjpegDemi/real_time");
    for (const char *nom : {"PremiereImage/real_time", "ImageAffinee/real_time"}) {
        const auto t = reporter.times.find(nom);
        if (t != reporter.times.end() && plancher != reporter.times.end())
            std::printf("%s: %.2f ms, djpeg -scale 1/2 %.2f ms, ratio %.2f\n", nom, t->second,
                        plancher->second, t->second / plancher->second);
    }
    benchmark::Shutdown();
    // Deleted by hand while the application object is still alive, as a widget must not outlive
    // it.
    delete Visionneuse;
    return 0;
}
