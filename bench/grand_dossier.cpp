// Big folders stay light. The main window opened (offscreen) on an empty folder, a folder of
// 500 photos and one of 20,000: the process's memory once the first page is shown (resident
// and peak), what each listed file costs beyond the empty folder, and the time to that first
// page. Beside it, the listing of the folder's photos against `ls -f` of the same folder (the
// peer: one process reading the folder's names) in the same run.
//
// Each window is measured in a process of its own (this program started again with
// --mesure FOLDER), so one measure's memory never counts in another's. The folders are made
// once under $TMPDIR and reused; their names are hard links to one small photo.
#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/liste_dossier.h"
#include "browser/thumbnails/remplissage_page.h"

#include "bench/peer_tools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using vistarel::bench::Run;

const QStringList kTypes = {"JPG",  "JPEG",    "PSD", "PNG", "TIF",
                            "TIFF", "AFPHOTO", "MTS", "MOV", "MP4"};

fs::path Racine() {
    return fs::temp_directory_path() / "vistarel-bench-grands-dossiers";
}

fs::path Dossier(int n) {
    return Racine() / ("photos_" + std::to_string(n));
}

bool Preparer(int n) {
    const fs::path dossier = Dossier(n);
    char dernier[32];
    std::snprintf(dernier, sizeof dernier, "IMG_%05d.jpg", n - 1);
    if (n == 0 ? fs::is_directory(dossier) : fs::exists(dossier / dernier))
        return true;
    fs::create_directories(dossier);
    const fs::path modele = Racine() / "modele.jpg";
    if (!fs::exists(modele) && !QImage(640, 480, QImage::Format_RGB32)
                                    .save(QString::fromStdString(modele.string()), "JPG"))
        return false;
    for (int i = 0; i < n; ++i) {
        char nom[32];
        std::snprintf(nom, sizeof nom, "IMG_%05d.jpg", i);
        std::error_code ec;
        fs::create_hard_link(modele, dossier / nom, ec);
    }
    return true;
}

long KoDe(const char *champ) {
    QFile statut(QStringLiteral("/proc/self/status"));
    if (!statut.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &ligne : statut.readAll().split('\n'))
        if (ligne.startsWith(champ))
            return ligne.mid(int(std::strlen(champ))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// In the child: the main window on the folder, until its first page is filled; prints
// "<resident KB> <peak KB> <ms to the first page>".
int Mesurer(int argc, char **argv, const QString &dossier) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray maison = QFile::encodeName(
        QString::fromStdString((fs::temp_directory_path() / "vistarel-bench-maison").string()));
    fs::create_directories(maison.toStdString());
    qputenv("VISTAREL_HOME", maison);
    QApplication application(argc, argv);
    InitialiserUtilitaires();
    auto *fenetre = new TFen_VisuApercus(QStringList{});
    fenetre->show();
    QTest::qWait(500);
    QElapsedTimer chrono;
    chrono.start();
    fenetre->ChargerDossier(dossier);
    const bool rempli = QTest::qWaitFor(
        [&] {
            return !fenetre->RemplissagePage->EnCours() &&
                   (fenetre->FileList.isEmpty() ||
                    !fenetre->ListeDesAppercus.value(0)->FichierImage().isEmpty());
        },
        60000);
    const qint64 ms = chrono.elapsed();
    QTest::qWait(300); // what the page holds once settled
    std::printf("%ld %ld %lld %d\n", KoDe("VmRSS:"), KoDe("VmHWM:"), ms, rempli ? 1 : 0);
    std::fflush(stdout);
    std::_Exit(0); // the measure is taken: no teardown to wait for
}

struct Mesure {
    long residentKo = 0, picKo = 0, ms = 0;
    bool ok = false;
};

Mesure MesurerDansUnProcessus(const char *moi, int n) {
    const fs::path sortie = Racine() / "mesure.txt";
    const std::string commande = std::string("'") + moi + "' --mesure '" + Dossier(n).string() +
                                 "' > '" + sortie.string() + "' 2>/dev/null";
    Mesure m;
    if (Run({"sh", "-c", commande}) != 0)
        return m;
    std::FILE *f = std::fopen(sortie.c_str(), "r");
    int rempli = 0;
    if (f && std::fscanf(f, "%ld %ld %ld %d", &m.residentKo, &m.picKo, &m.ms, &rempli) == 4)
        m.ok = rempli == 1;
    if (f)
        std::fclose(f);
    return m;
}

void BM_Ours_Liste(benchmark::State &state) {
    const QString dossier = QString::fromStdString(Dossier(int(state.range(0))).string());
    for (auto _ : state) {
        const auto fichiers = vistarel::browser::ListerFichiersAAfficher(dossier, kTypes);
        if (!fichiers || fichiers->size() != state.range(0))
            state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(fichiers);
    }
}

void BM_LsF_Liste(benchmark::State &state) {
    const std::string dossier = Dossier(int(state.range(0))).string();
    for (auto _ : state)
        if (Run({"ls", "-f", dossier}, true) != 0)
            state.SkipWithError("ls failed");
}

BENCHMARK(BM_Ours_Liste)->Arg(500)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LsF_Liste)->Arg(500)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--mesure")
        return Mesurer(argc, argv, QString::fromLocal8Bit(argv[2]));
    for (int n : {0, 500, 20000})
        if (!Preparer(n)) {
            std::fprintf(stderr, "The folders could not be made under %s.\n", Racine().c_str());
            return 1;
        }
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    vistarel::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int n : {500, 20000}) {
        const auto a = reporter.times.find("BM_Ours_Liste/" + std::to_string(n) + "/real_time");
        const auto b = reporter.times.find("BM_LsF_Liste/" + std::to_string(n) + "/real_time");
        if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
            std::printf("listing %d files: %.2f x ls -f (goal: at most 2)\n", n,
                        a->second / b->second);
    }
    const Mesure vide = MesurerDansUnProcessus(argv[0], 0);
    for (int n : {0, 500, 20000}) {
        const Mesure m = n == 0 ? vide : MesurerDansUnProcessus(argv[0], n);
        if (!m.ok) {
            std::printf("window on %d files: not measured\n", n);
            continue;
        }
        std::printf("window on %5d files: resident %.0f MB, peak %.0f MB, first page in %ld ms", n,
                    m.residentKo / 1024.0, m.picKo / 1024.0, m.ms);
        if (n > 0 && vide.ok)
            std::printf(", %.0f bytes a listed file beyond the empty folder (goal: at most 1024)",
                        double(m.picKo - vide.picKo) * 1024.0 / n);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
