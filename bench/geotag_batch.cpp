// Geotagging 500 24-megapixel JPEGs from a 10,000-point GPX track: the GPS window's injection
// (every photo flushed to disk before it reports) against `exiftool -geotag` on copies of the
// same files in the same run, with and without a sync after it. Each photo has its own
// DateTimeOriginal inside the track. Then one fixed position written into the same photos,
// against exiftool writing the same four tags followed by a sync. VISTAREL_BENCH_GEOTAG_PHOTOS
// sets another count.
#include "tools/gps/geotag/geotag_batch.h"
#include "bench/peer_tools.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QRandomGenerator>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace fs = std::filesystem;
using vistarel::bench::RatioReporter;
using vistarel::bench::Run;

namespace {

// VISTAREL_BENCH_GEOTAG_DIR puts the photos elsewhere (a tmpfs shows the work without the
// disk, which bounds both tools here).
const fs::path kRoot =
    (std::getenv("VISTAREL_BENCH_GEOTAG_DIR") ? fs::path(std::getenv("VISTAREL_BENCH_GEOTAG_DIR"))
                                              : fs::temp_directory_path()) /
    "vistarel-bench-geotag";
constexpr int kPoints = 10000;
constexpr int kPasPoints = 5;          // seconds between two fixes
const std::time_t kDebut = 1717221600; // 2024-06-01 06:00:00 UTC

std::size_t NombrePhotos() {
    if (const char *n = std::getenv("VISTAREL_BENCH_GEOTAG_PHOTOS"))
        return std::size_t(std::max(1, std::atoi(n)));
    return 500;
}

std::string Utc(std::time_t t, const char *format) {
    char texte[32];
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    std::strftime(texte, sizeof texte, format, &tm);
    return texte;
}

// A 6000 x 4000 picture with grain, so that its JPEG has the size of a camera's (about 10 MB).
bool EcrireBase(const fs::path &fichier) {
    QImage image(6000, 4000, QImage::Format_RGB32);
    QRandomGenerator alea(21);
    for (int y = 0; y < image.height(); ++y) {
        auto *ligne = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int b = int(alea.bounded(48));
            ligne[x] = qRgb((x / 24 + b) & 255, (y / 16 + b) & 255, ((x + y) / 40 + b) & 255);
        }
    }
    return image.save(QString::fromStdString(fichier.string()), "JPEG", 92);
}

// The track, and the source photos with their shooting times spread over it (the camera on
// UTC, as exiftool assumes without a time zone).
bool Preparer(std::size_t n) {
    fs::create_directories(kRoot / "src");
    {
        std::ofstream gpx(kRoot / "track.gpx");
        gpx << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
        for (int i = 0; i < kPoints; ++i) {
            gpx << "<trkpt lat=\"" << 43.0 + i * 1e-5 << "\" lon=\"" << -1.0 - i * 2e-5
                << "\"><time>" << Utc(kDebut + i * kPasPoints, "%Y-%m-%dT%H:%M:%SZ")
                << "</time></trkpt>\n";
        }
        gpx << "</trkseg></trk></gpx>\n";
    }
    const fs::path base = kRoot / "base.jpg";
    if (!fs::exists(base) && !EcrireBase(base))
        return false;
    const std::string args = (kRoot / "dates.args").string();
    std::ofstream arguments(args);
    bool aDater = false;
    for (std::size_t i = 0; i < n; ++i) {
        const fs::path photo = kRoot / "src" / ("P" + std::to_string(i) + ".jpg");
        if (fs::exists(photo))
            continue;
        fs::copy_file(base, photo);
        const std::time_t t = kDebut + std::time_t(i * (kPoints * kPasPoints - 60) / n) + 7;
        arguments << "-q\n-overwrite_original\n-DateTimeOriginal=" << Utc(t, "%Y:%m:%d %H:%M:%S")
                  << "\n"
                  << photo.string() << "\n-execute\n";
        aDater = true;
    }
    arguments.close();
    if (aDater && Run({"exiftool", "-q", "-@", args}) != 0)
        return false;
    return true;
}

std::vector<fs::path> Copier(const char *dossier, std::size_t n) {
    // One set of copies on the disk at a time (500 photos are 7 GB).
    fs::remove_all(kRoot / "ours");
    fs::remove_all(kRoot / "peer");
    fs::create_directories(kRoot / dossier);
    std::vector<fs::path> photos;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string nom = "P" + std::to_string(i) + ".jpg";
        fs::copy_file(kRoot / "src" / nom, kRoot / dossier / nom);
        photos.push_back(kRoot / dossier / nom);
    }
    ::sync();
    if (std::FILE *f = std::fopen("/proc/sys/vm/drop_caches", "w")) {
        std::fputs("3\n", f);
        std::fclose(f);
    }
    return photos;
}

// Our injection of the copies, each iteration on fresh copies.
void Injecter(benchmark::State &state, std::size_t n,
              const vistarel::gps::TOptionsInjection &options) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto photos = Copier("ours", n);
        state.ResumeTiming();
        const auto bilan = vistarel::gps::InjecterGPS(photos, options);
        if (bilan.Geolocalisees.size() != n)
            state.SkipWithError("not every photo was given a position");
    }
}

void Nous(benchmark::State &state, std::size_t n) {
    vistarel::gps::TOptionsInjection options;
    options.Mode = vistarel::gps::TModeInjection::Traces;
    options.FichierTrace = kRoot / "track.gpx";
    options.DossierTravail = kRoot / "work";
    fs::create_directories(options.DossierTravail);
    Injecter(state, n, options);
}

// One position for every photo, as the GPS window writes it from its fixed position.
void NousFixe(benchmark::State &state, std::size_t n) {
    vistarel::gps::TOptionsInjection options;
    options.Mode = vistarel::gps::TModeInjection::PositionFixe;
    options.PositionFixe = vistarel::gps::PositionDMS({43.6045, 1.4440});
    Injecter(state, n, options);
}

void ExiftoolFixe(benchmark::State &state, std::size_t n) {
    for (auto _ : state) {
        state.PauseTiming();
        Copier("peer", n);
        state.ResumeTiming();
        if (Run({"exiftool", "-q", "-overwrite_original", "-GPSLatitude=43.6045",
                 "-GPSLatitudeRef=N", "-GPSLongitude=1.4440", "-GPSLongitudeRef=E",
                 (kRoot / "peer").string()}) != 0)
            state.SkipWithError("exiftool failed");
        ::sync();
    }
}

void Exiftool(benchmark::State &state, std::size_t n, bool sync) {
    for (auto _ : state) {
        state.PauseTiming();
        Copier("peer", n);
        state.ResumeTiming();
        if (Run({"exiftool", "-q", "-overwrite_original", "-geotag", (kRoot / "track.gpx").string(),
                 "-api", "GeoMaxIntSecs=0", "-api", "GeoMaxExtSecs=120",
                 (kRoot / "peer").string()}) != 0)
            state.SkipWithError("exiftool failed");
        if (sync)
            ::sync();
    }
}

// The floor set by the disk: the same bytes copied and flushed.
void CpSync(benchmark::State &state, std::size_t n) {
    for (auto _ : state) {
        state.PauseTiming();
        Copier("peer", n);
        fs::create_directories(kRoot / "cp");
        state.ResumeTiming();
        std::vector<std::string> args{"cp", "-t", (kRoot / "cp").string()};
        for (std::size_t i = 0; i < n; ++i)
            args.push_back((kRoot / "peer" / ("P" + std::to_string(i) + ".jpg")).string());
        if (Run(args) != 0)
            state.SkipWithError("cp failed");
        ::sync();
        state.PauseTiming();
        fs::remove_all(kRoot / "cp");
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const std::size_t n = NombrePhotos();
    if (Run({"exiftool", "-ver"}) != 0) {
        std::fprintf(stderr, "exiftool absent.\n");
        return 0;
    }
    if (!Preparer(n)) {
        std::fprintf(stderr, "Preparation of the photos failed.\n");
        return 1;
    }
    const auto add = [](const char *name, auto function) {
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(2);
    };
    add("Geotag/ours", [n](benchmark::State &s) { Nous(s, n); });
    add("Geotag/exiftool", [n](benchmark::State &s) { Exiftool(s, n, false); });
    add("Geotag/exiftool_sync", [n](benchmark::State &s) { Exiftool(s, n, true); });
    add("Geotag/cp_sync", [n](benchmark::State &s) { CpSync(s, n); });
    add("FixedPosition/ours", [n](benchmark::State &s) { NousFixe(s, n); });
    add("FixedPosition/exiftool_sync", [n](benchmark::State &s) { ExiftoolFixe(s, n); });
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto time = [&](const std::string &name) {
        const auto it = reporter.times.find(name + "/iterations:2/real_time");
        return it == reporter.times.end() ? -1.0 : it->second;
    };
    const double ours = time("Geotag/ours"), peer = time("Geotag/exiftool"),
                 peerSync = time("Geotag/exiftool_sync");
    if (ours > 0 && peer > 0 && peerSync > 0)
        std::printf("%zu photos: ours %.0f ms (flushed), exiftool -geotag %.0f ms (ratio %.2f), "
                    "exiftool + sync %.0f ms (ratio %.2f)\n",
                    n, ours, peer, ours / peer, peerSync, ours / peerSync);
    if (const double cp = time("Geotag/cp_sync"); cp > 0)
        std::printf("the same photos copied by cp + sync (the disk's floor): %.0f ms\n", cp);
    const double fixed = time("FixedPosition/ours"),
                 fixedPeer = time("FixedPosition/exiftool_sync");
    if (fixed > 0 && fixedPeer > 0)
        std::printf("%zu photos, one fixed position: ours %.0f ms (flushed), exiftool + sync %.0f "
                    "ms (ratio %.2f)\n",
                    n, fixed, fixedPeer, fixed / fixedPeer);
    for (const char *dossier : {"ours", "peer", "work", "cp"})
        fs::remove_all(kRoot / dossier);
    benchmark::Shutdown();
    return 0;
}
