// Loading thumbnail cells of the corpus photos: ChargerApercu (EXIF thumbnail through the Exif
// data object, else libjpeg at 1/8 or 1/4) beside what a Qt photo browser does with libexiv2
// (readMetadata, the Exif thumbnail, else Qt's JPEG reader asked for a 1/8 size), on the same
// files in the same run. Set VISTAREL_CORPUS to point at the corpus.
#include "browser/thumbnails/chargement_apercu.h"

#include "bench/corpus_photos.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <set>

namespace {

std::vector<QString> Fichiers() {
    std::set<std::filesystem::path> uniques;
    for (const auto &photo : bench::Photos())
        uniques.insert(photo.path);
    std::vector<QString> fichiers;
    for (const auto &chemin : uniques)
        fichiers.push_back(QString::fromStdString(chemin.string()));
    return fichiers;
}

void BM_Ours_ChargerApercu(benchmark::State &state) {
    const auto fichiers = Fichiers();
    TOptionsApercu options;
    options.ExtensionsPhotos = {QStringLiteral("JPG"), QStringLiteral("JPEG")};
    for (auto _ : state)
        for (const QString &f : fichiers)
            benchmark::DoNotOptimize(ChargerApercu(f, options).Image.width());
    state.counters["files"] = double(fichiers.size());
}

void BM_Exiv2_Qt(benchmark::State &state) {
    const auto fichiers = Fichiers();
    for (auto _ : state) {
        for (const QString &f : fichiers) {
            QImage image;
            try {
                auto fichier = Exiv2::ImageFactory::open(f.toStdString());
                fichier->readMetadata();
                const Exiv2::ExifThumbC vignette(fichier->exifData());
                const Exiv2::DataBuf octets = vignette.copy();
                if (octets.size_ > 0)
                    image.loadFromData(octets.pData_, int(octets.size_));
            } catch (const Exiv2::AnyError &) {
            }
            if (image.isNull()) {
                QImageReader lecteur(f);
                const QSize taille = lecteur.size();
                if (taille.isValid())
                    lecteur.setScaledSize(taille / 8);
                image = lecteur.read();
            }
            benchmark::DoNotOptimize(image.width());
        }
    }
    state.counters["files"] = double(fichiers.size());
}

BENCHMARK(BM_Ours_ChargerApercu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exiv2_Qt)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
