// Filling pages of 48 thumbnails from a folder of 500 photos of 24 megapixels, half of them
// carrying an EXIF thumbnail: the page-fill job with the thumbnail frame's own load function
// (the main window's path minus painting), beside vipsthumbnail making 160-pixel thumbnails of
// the same files in the same run. Two figures each: the first page, and every page visited
// once. The peak memory of the process is printed at the end with the cache's capacity.
//
// The folder is made once with ImageMagick and exiftool under $TMPDIR and reused; its 500
// names are hard links to four distinct photos, so the disk holds 4 files, not 500.
#include "browser/thumbnails/chargement_apercu.h"
#include "browser/main_window/horloge.h"
#include "browser/thumbnails/remplissage_page.h"

#include "bench/peer_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThreadPool>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vistarel::bench::Run;

constexpr int kFichiers = 500;
constexpr int kParPage = 48;
constexpr qint64 kCapaciteCache = 256ll * 1024 * 1024;

fs::path Dossier() {
    return fs::temp_directory_path() / "vistarel-bench-pages";
}

// Four distinct 6000 x 4000 photos with grain (so the JPEG data is photo-sized), two of them
// given a 160 x 107 EXIF thumbnail; 500 names alternate between them.
bool PreparerDossier() {
    const fs::path dossier = Dossier();
    if (fs::exists(dossier / "IMG_0499.jpg"))
        return true;
    fs::create_directories(dossier / "bases");
    for (int i = 0; i < 4; ++i) {
        const std::string base = (dossier / "bases" / ("base" + std::to_string(i) + ".jpg")).string();
        if (Run({"convert", "-seed", std::to_string(7 + i), "-size", "1500x1000", "plasma:fractal",
                 "-resize", "6000x4000!", "-attenuate", "0.4", "+noise", "Gaussian", "-quality",
                 "90", base}) != 0)
            return false;
        if (Run({"exiftool", "-q", "-overwrite_original", "-Make=Bench", "-Model=Page fill",
                 "-DateTimeOriginal=2024:05:0" + std::to_string(i + 1) + " 10:00:00", base}) != 0)
            return false;
        if (i % 2 == 0) {
            const std::string vignette = (dossier / "bases" / "vignette.jpg").string();
            if (Run({"convert", base, "-resize", "160x107!", "-quality", "80", vignette}) != 0 ||
                Run({"exiftool", "-q", "-overwrite_original", "-ThumbnailImage<=" + vignette, base}) != 0)
                return false;
        }
    }
    for (int n = 0; n < kFichiers; ++n) {
        char nom[32];
        std::snprintf(nom, sizeof nom, "IMG_%04d.jpg", n);
        fs::create_hard_link(dossier / "bases" / ("base" + std::to_string(n % 4) + ".jpg"),
                             dossier / nom);
    }
    return true;
}

QStringList Fichiers() {
    QStringList fichiers;
    for (int n = 0; n < kFichiers; ++n)
        fichiers << QString::fromStdString((Dossier() / QString::asprintf("IMG_%04d.jpg", n)
                                                          .toStdString())
                                               .string());
    return fichiers;
}

QStringList Page(const QStringList &fichiers, int page) {
    return fichiers.mid(qsizetype(page) * kParPage, kParPage);
}

// One page fill, from a cold cache, until its last cell is delivered.
class Remplisseur {
public:
    Remplisseur()
        : cache_(std::make_shared<vistarel::browser::TCacheVignettes>(kCapaciteCache)),
          job_([](const QString &chemin, const vistarel::browser::OptionsAffichage &) {
                   static const TOptionsApercu options = [] {
                       TOptionsApercu o;
                       o.ExtensionsPhotos = {QStringLiteral("JPG"), QStringLiteral("JPEG")};
                       return o;
                   }();
                   TApercuCharge charge = ChargerApercu(chemin, options);
                   vistarel::browser::VignetteDecodee v;
                   v.ok = !charge.Image.isNull();
                   v.image = charge.Image;
                   return v;
               },
               std::make_shared<vistarel::browser::THorlogeSysteme>(), cache_) {}

    int Remplir(const QStringList &page, const QStringList &suivante) {
        int remplies = 0;
        QEventLoop boucle;
        auto c1 = QObject::connect(&job_, &vistarel::browser::TRemplissagePage::caseRemplie,
                                   [&](quint64, int, const QString &,
                                       const vistarel::browser::VignetteDecodee &v) {
                                       remplies += v.ok ? 1 : 0;
                                   });
        auto c2 = QObject::connect(&job_, &vistarel::browser::TRemplissagePage::termine,
                                   [&](quint64, bool) { boucle.quit(); });
        job_.Demarrer(page, kParPage, {}, suivante);
        boucle.exec();
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        return remplies;
    }

private:
    std::shared_ptr<vistarel::browser::TCacheVignettes> cache_;
    vistarel::browser::TRemplissagePage job_;
};

void BM_Ours_PremierePage(benchmark::State &state) {
    const QStringList fichiers = Fichiers();
    for (auto _ : state) {
        Remplisseur remplisseur;
        if (remplisseur.Remplir(Page(fichiers, 0), Page(fichiers, 1)) != kParPage)
            state.SkipWithError("a thumbnail could not be loaded");
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone(); // the next page's prefetch
        state.ResumeTiming();
    }
}

void BM_Ours_ToutesLesPages(benchmark::State &state) {
    const QStringList fichiers = Fichiers();
    const int pages = (kFichiers + kParPage - 1) / kParPage;
    for (auto _ : state) {
        Remplisseur remplisseur;
        int total = 0;
        for (int p = 0; p < pages; ++p)
            total += remplisseur.Remplir(Page(fichiers, p), Page(fichiers, p + 1));
        if (total != kFichiers)
            state.SkipWithError("a thumbnail could not be loaded");
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
    }
}

void Vips(benchmark::State &state, const QStringList &fichiers) {
    const fs::path sortie = fs::temp_directory_path() / "vistarel-bench-vips";
    fs::create_directories(sortie);
    std::vector<std::string> args{"vipsthumbnail", "-s", "160", "-o",
                                  (sortie / "%s.jpg").string()};
    for (const QString &f : fichiers)
        args.push_back(f.toStdString());
    for (auto _ : state)
        if (Run(args) != 0)
            state.SkipWithError("vipsthumbnail failed");
    fs::remove_all(sortie);
}

void BM_Vips_PremierePage(benchmark::State &state) {
    Vips(state, Page(Fichiers(), 0));
}
void BM_Vips_ToutesLesPages(benchmark::State &state) {
    Vips(state, Fichiers());
}

BENCHMARK(BM_Ours_PremierePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Vips_PremierePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Ours_ToutesLesPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Vips_ToutesLesPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Ratio(const vistarel::bench::RatioReporter &r, const char *nous, const char *pair,
           const char *libelle) {
    const auto a = r.times.find(nous), b = r.times.find(pair);
    if (a != r.times.end() && b != r.times.end() && b->second > 0)
        std::printf("%s: %.3f x vipsthumbnail\n", libelle, a->second / b->second);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    if (Run({"vipsthumbnail", "--version"}) != 0) {
        std::fprintf(stderr, "vipsthumbnail absent (libvips-tools): nothing measured.\n");
        return 0;
    }
    if (!PreparerDossier()) {
        std::fprintf(stderr, "The photo folder could not be made (ImageMagick, exiftool).\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    vistarel::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Ratio(reporter, "BM_Ours_PremierePage/iterations:5/real_time",
          "BM_Vips_PremierePage/iterations:5/real_time", "first page of 48");
    Ratio(reporter, "BM_Ours_ToutesLesPages/iterations:3/real_time",
          "BM_Vips_ToutesLesPages/iterations:3/real_time", "all pages");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.0f MB (thumbnail cache capacity %lld MB, folder of %d photos)\n",
                double(usage.ru_maxrss) / 1024.0, kCapaciteCache / (1024 * 1024), kFichiers);
    benchmark::Shutdown();
    return 0;
}
