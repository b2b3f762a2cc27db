// Thumbnail cells of real camera files: the picture is the EXIF thumbnail exiftool finds, at
// the size ImageMagick reads in it, turned upright as exiftool's Orientation says, and the
// facts are exiftool's, unless the thumbnail is not of the photo's shape (then the photo is
// decoded, or the thumbnail shown without its black bands, in the photo's shape); no whole
// camera file is called damaged.
#include "browser/thumbnails/chargement_apercu.h"
#include "browser/thumbnails/forme_miniature.h"

#include "tests/browser/apercu_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

namespace {

using namespace vistarel::test::apercu;

TEST(ChargementApercuCorpus, ThumbnailsAndFactsOfCameraFiles) {
    VISTAREL_REQUIRE_CORPUS(photos, "photos");
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("identify");
    const auto fichiers =
        vistarel::test::FilesWithExtensions(photos, {".jpg", ".jpeg", ".tif", ".tiff"});
    ASSERT_FALSE(fichiers.empty());

    // exiftool's facts of every file in one run, and every thumbnail written out.
    vistarel::test::TempDir vignettes;
    std::vector<std::string> argv = {"exiftool",
                                     "-j",
                                     "-n",
                                     "-q",
                                     "-q",
                                     "-m",
                                     "-EXIF:Model",
                                     "-ExifImageWidth",
                                     "-ExifImageHeight",
                                     "-IFD0:Orientation",
                                     "-ThumbnailLength",
                                     "-ImageWidth",
                                     "-ImageHeight"};
    for (const auto &f : fichiers)
        argv.push_back(f.string());
    const auto faits = RunCommand(argv);
    const QJsonArray tableau =
        QJsonDocument::fromJson(QByteArray::fromStdString(faits.out)).array();
    ASSERT_EQ(tableau.size(), qsizetype(fichiers.size())) << faits.err;
    std::map<std::string, QJsonObject> parFichier;
    for (const auto &v : tableau)
        parFichier[v.toObject().value(QStringLiteral("SourceFile")).toString().toStdString()] =
            v.toObject();

    std::map<std::string, std::pair<int, int>> taillesVignettes;
    for (size_t i = 0; i < fichiers.size(); ++i) {
        const auto sortie = vignettes / (std::to_string(i) + ".jpg");
        const auto r = RunCommand(
            {"exiftool", "-b", "-q", "-q", "-m", "-ThumbnailImage", fichiers[i].string()});
        if (r.exitCode != 0 || r.out.size() < 4)
            continue;
        vistarel::test::WriteFileText(sortie, r.out);
        const auto id = RunCommand({"identify", "-format", "%w %h", sortie.string()});
        std::istringstream dims(id.out);
        int w = 0, h = 0;
        if (id.exitCode == 0 && (dims >> w >> h))
            taillesVignettes[fichiers[i].string()] = {w, h};
    }

    // The first number of a value (exiftool gives every element of a count-2 value).
    const auto entier = [](const QJsonValue &v) {
        return v.toVariant().toString().section(QLatin1Char(' '), 0, 0).toInt();
    };
    TOptionsApercu options = Options();
    int avecVignette = 0;
    for (const auto &f : fichiers) {
        const TApercuCharge r = ChargerApercu(Q(f), options);
        const QJsonObject tags = parFichier[f.string()];
        EXPECT_FALSE(r.CestUneVideo) << f;
        // Damaged files only have to load without harm: their facts are a matter of reading.
        const std::string chemin = f.string();
        if (chemin.find("/tests/") != std::string::npos ||
            chemin.find("/invalid/") != std::string::npos ||
            chemin.find("corrupted") != std::string::npos)
            continue;
        EXPECT_FALSE(r.Endommage) << f << " " << r.Erreur.toStdString();
        // Orientations 5 to 8 exchange the sides of the upright picture.
        const int orientation = entier(tags.value(QStringLiteral("Orientation")));
        const bool echange = orientation >= 5 && orientation <= 8;
        const auto droit = [echange](int l, int h) { return echange ? QSize(h, l) : QSize(l, h); };
        if (const auto it = taillesVignettes.find(f.string());
            it != taillesVignettes.end() &&
            MiniaturePlausible(it->second.first, it->second.second,
                               size_t(tags.value(QStringLiteral("ThumbnailLength")).toInt()))) {
            ++avecVignette;
            // The photo's stored size: a JPEG's frame, a TIFF's first directory.
            const int largeurPhoto = entier(tags.value(QStringLiteral("ImageWidth")));
            const int hauteurPhoto = entier(tags.value(QStringLiteral("ImageHeight")));
            ASSERT_TRUE(largeurPhoto > 0 && hauteurPhoto > 0) << f;
            const double formePhoto = double(largeurPhoto) / hauteurPhoto;
            const double formeVignette = double(it->second.first) / it->second.second;
            if (std::abs(formeVignette / formePhoto - 1) > kToleranceFormeMiniature) {
                // Decoded, or the thumbnail cut to the photo's shape.
                const QSize droite = droit(largeurPhoto, hauteurPhoto);
                if (r.Source == TSourceApercu::MiniatureExif) {
                    EXPECT_NEAR(double(r.Image.width()) / r.Image.height(),
                                double(droite.width()) / droite.height(),
                                kToleranceFormeMiniature * droite.width() / droite.height())
                        << f;
                } else {
                    EXPECT_TRUE(r.Source == TSourceApercu::JpegHuitieme ||
                                r.Source == TSourceApercu::JpegQuart)
                        << f;
                }
                continue;
            }
            EXPECT_EQ(int(r.Source), int(TSourceApercu::MiniatureExif)) << f;
            EXPECT_EQ(r.Image.size(), droit(it->second.first, it->second.second)) << f;
            if (tags.contains(QStringLiteral("ExifImageWidth")) &&
                tags.contains(QStringLiteral("ExifImageHeight"))) {
                EXPECT_EQ(QSize(r.Largeur, r.Hauteur),
                          droit(entier(tags.value(QStringLiteral("ExifImageWidth"))),
                                entier(tags.value(QStringLiteral("ExifImageHeight")))))
                    << f;
            }
        }
        if (tags.contains(QStringLiteral("Model")) && r.Source != TSourceApercu::Aucune) {
            EXPECT_EQ(
                r.Appareil.trimmed().toStdString(),
                tags.value(QStringLiteral("Model")).toVariant().toString().trimmed().toStdString())
                << f;
        }
    }
    EXPECT_GT(avecVignette, 20);
}

} // namespace
