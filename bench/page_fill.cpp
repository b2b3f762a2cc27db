// Filling pages of 48 thumbnails from a folder of 500 photos of 24 megapixels, half of them
// carrying an EXIF thumbnail and half of them stored sideways (Orientation 6, turned upright
// on the way): the page-fill job with the main window's own load function (the main window's
// path minus painting), beside vipsthumbnail making 160-pixel thumbnails of the same files in
// the same run, one process per core (xargs -P, as a user would run it). Two figures each:
// the first page, and every page visited once; then the whole process of
// `vistarel-probe thumbnail` on the whole folder beside the same peer. The peak memory of the
// process is printed at the end with the cache's capacity.
//
// The folder is made once with ImageMagick and exiftool under $TMPDIR and reused; its 500
// names are hard links to four distinct photos, so the disk holds 4 files, not 500.
#include "browser/main_window/horloge.h"
#include "browser/thumbnails/chargement_apercu.h"
#include "browser/thumbnails/chargement_page.h"
#include "browser/thumbnails/remplissage_page.h"

#include "bench/peer_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThreadPool>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vistarel::bench::Run;

constexpr int kFichiers = 500;
constexpr int kParPage = 48;
constexpr qint64 kCapaciteCache = 256ll * 1024 * 1024;

fs::path Dossier() {
    return fs::temp_directory_path() / "vistarel-bench-pages-orientees";
}

// Four distinct 6000 x 4000 photos with grain (so the JPEG data is photo-sized), two of them
// given a 160 x 107 EXIF thumbnail, two of them (one of each kind) stored sideways with
// Orientation 6; 500 names alternate between them.
bool PreparerDossier() {
    const fs::path dossier = Dossier();
    if (fs::exists(dossier / "IMG_0499.jpg"))
        return true;
    fs::create_directories(dossier / "bases");
    for (int i = 0; i < 4; ++i) {
        const std::string base =
            (dossier / "bases" / ("base" + std::to_string(i) + ".jpg")).string();
        if (Run({"convert", "-seed", std::to_string(7 + i), "-size", "1500x1000", "plasma:fractal",
                 "-resize", "6000x4000!", "-attenuate", "0.4", "+noise", "Gaussian", "-quality",
                 "90", base}) != 0)
            return false;
        if (Run({"exiftool", "-q", "-overwrite_original", "-n", "-Make=Bench", "-Model=Page fill",
                 "-Orientation=" + std::string(i < 2 ? "6" : "1"),
                 "-DateTimeOriginal=2024:05:0" + std::to_string(i + 1) + " 10:00:00", base}) != 0)
            return false;
        if (i % 2 == 0) {
            const std::string vignette = (dossier / "bases" / "vignette.jpg").string();
            if (Run({"convert", base, "-resize", "160x107!", "-quality", "80", vignette}) != 0 ||
                Run({"exiftool", "-q", "-overwrite_original", "-ThumbnailImage<=" + vignette,
                     base}) != 0)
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
        fichiers << QString::fromStdString(
            (Dossier() / QString::asprintf("IMG_%04d.jpg", n).toStdString()).string());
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
          options_(std::make_shared<OptionsChargementPartagees>()),
          job_(
              [options = options_](const QString &chemin,
                                   const vistarel::browser::OptionsAffichage &) {
                  vistarel::browser::VignetteDecodee v = ChargerPourPage(chemin, *options);
                  const TApercuCharge charge = v.infos.value<TApercuCharge>();
                  v.ok = !charge.Image.isNull() && !charge.Endommage;
                  return v;
              },
              std::make_shared<vistarel::browser::THorlogeSysteme>(), cache_) {
        TOptionsApercu o;
        o.ExtensionsPhotos = {QStringLiteral("JPG"), QStringLiteral("JPEG")};
        options_->Definir(o);
    }

    int Remplir(const QStringList &page, const QStringList &suivante) {
        int remplies = 0;
        QEventLoop boucle;
        auto c1 = QObject::connect(
            &job_, &vistarel::browser::TRemplissagePage::caseRemplie,
            [&](quint64, int, const QString &, const vistarel::browser::VignetteDecodee &v) {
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
    std::shared_ptr<OptionsChargementPartagees> options_;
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

// vipsthumbnail on every core: xargs hands the files out, eight to a process.
void Vips(benchmark::State &state, const QStringList &fichiers) {
    const fs::path sortie = fs::temp_directory_path() / "vistarel-bench-vips";
    fs::create_directories(sortie);
    const fs::path liste = sortie / "fichiers.txt";
    {
        std::FILE *f = std::fopen(liste.c_str(), "w");
        for (const QString &fichier : fichiers)
            std::fprintf(f, "%s\n", fichier.toUtf8().constData());
        std::fclose(f);
    }
    const std::vector<std::string> args{
        "xargs",
        "-a",
        liste.string(),
        "-d",
        "\n",
        "-P",
        std::to_string(std::max(1u, std::thread::hardware_concurrency())),
        "-n",
        "8",
        "vipsthumbnail",
        "-s",
        "160",
        "-o",
        (sortie / "%s.jpg").string()};
    for (auto _ : state)
        if (Run(args) != 0)
            state.SkipWithError("vipsthumbnail failed");
    fs::remove_all(sortie);
}

// The probe as a user's process: start, load every file on the page fill's pool, write each
// picture, end.
void BM_Sonde_ToutesLesPages(benchmark::State &state) {
    std::error_code ec;
    const fs::path sonde = fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe";
    const fs::path sortie = fs::temp_directory_path() / "vistarel-bench-sonde";
    std::vector<std::string> args{sonde.string(), "thumbnail", "--size",
                                  "160",          "--out",     sortie.string()};
    for (const QString &f : Fichiers())
        args.push_back(f.toStdString());
    for (auto _ : state)
        if (Run(args, true) != 0)
            state.SkipWithError("vistarel-probe thumbnail failed");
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
BENCHMARK(BM_Sonde_ToutesLesPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Ratio(const vistarel::bench::RatioReporter &r, const char *nous, const char *pair,
           const char *libelle) {
    const auto a = r.times.find(nous), b = r.times.find(pair);
    if (a != r.times.end() && b != r.times.end() && b->second > 0)
        std::printf("%s: %.3f x vipsthumbnail on every core\n", libelle, a->second / b->second);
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
    Ratio(reporter, "BM_Sonde_ToutesLesPages/iterations:3/real_time",
          "BM_Vips_ToutesLesPages/iterations:3/real_time",
          "vistarel-probe thumbnail, whole process, all 500");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.0f MB (thumbnail cache capacity %lld MB, folder of %d photos)\n",
                double(usage.ru_maxrss) / 1024.0, kCapaciteCache / (1024 * 1024), kFichiers);
    benchmark::Shutdown();
    return 0;
}
