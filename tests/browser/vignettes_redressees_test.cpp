// What a thumbnail cell shows, through vistarel-probe thumbnail (the cells' own loader on the
// page fill's pool): photos upright as ImageMagick's -auto-orient turns them, their sizes the
// upright ones, and damaged files said to be damaged, by the probe and by the cell's hint.
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/chargement_apercu.h"
#include "browser/thumbnails/vue_apercu.h"
#include "tests/browser/apercu_fixtures.h"
#include "tests/browser/photos_de_test.h"
#include "tests/support/pixel_oracle.h"
#include "tests/support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>

namespace {

namespace fs = std::filesystem;
using vistarel::test::MagickAutoOriented;
using vistarel::test::MagickAutoOrientedSize;
using vistarel::test::MeanChannelDifference;
using vistarel::test::QPath;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

const char *kProbe = VISTAREL_BUILD_DIR "/bin/vistarel-probe";

struct Vignette {
    QJsonObject json;
    QImage image;
};

// The probe's line and picture for each file, by file name.
std::map<std::string, Vignette> Sonder(const std::vector<fs::path> &fichiers, const fs::path &out,
                                       int *code = nullptr) {
    std::vector<std::string> argv = {kProbe, "thumbnail", "--size", "96", "--out", out.string()};
    for (const auto &f : fichiers)
        argv.push_back(f.string());
    const auto r = RunCommand(argv);
    if (code)
        *code = r.exitCode;
    std::map<std::string, Vignette> resultat;
    std::istringstream lignes(r.out);
    for (std::string ligne; std::getline(lignes, ligne);) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(ligne)).object();
        const fs::path fichier = o.value(QStringLiteral("file")).toString().toStdString();
        resultat[fichier.filename().string()] = {
            o, QImage(QPath(out / (fichier.stem().string() + ".png")))};
    }
    return resultat;
}

TEST(VignettesRedressees, LesHuitOrientationsCommeImageMagickAvecEtSansMiniature) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dossier;
    for (const bool miniature : {false, true}) {
        const auto photos = vistarel::test::PhotosOrientees(dossier.path(), miniature);
        ASSERT_EQ(photos.size(), 8u);
        TempDir sortie;
        const auto vignettes = Sonder(photos, sortie.path());
        for (const auto &photo : photos) {
            SCOPED_TRACE(photo.filename().string());
            const auto it = vignettes.find(photo.filename().string());
            ASSERT_NE(it, vignettes.end());
            const Vignette &v = it->second;
            EXPECT_EQ(v.json.value(QStringLiteral("source")).toString(),
                      miniature ? QStringLiteral("exif-thumbnail") : QStringLiteral("decode"));
            EXPECT_FALSE(v.json.value(QStringLiteral("damaged")).toBool());
            EXPECT_TRUE(v.json.value(QStringLiteral("error")).isNull());
            // The facts are the upright picture's, as the hint says.
            const QSize droite = MagickAutoOrientedSize(photo);
            EXPECT_EQ(QSize(v.json.value(QStringLiteral("width")).toInt(),
                            v.json.value(QStringLiteral("height")).toInt()),
                      droite);
            ASSERT_FALSE(v.image.isNull());
            // Fitted into the 96-pixel box with the upright proportions.
            EXPECT_EQ(v.image.size(), droite.scaled(96, 96, Qt::KeepAspectRatio));
            EXPECT_LT(MeanChannelDifference(v.image, MagickAutoOriented(photo, v.image.size())),
                      12.0);
        }
    }
}

TEST(VignettesRedressees, FichiersEndommagesDitsParLaSondeEtParLaBulle) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dossier;
    const vistarel::test::FichiersEndommages e(dossier.path());
    TempDir sortie;
    int code = 0;
    const auto vignettes =
        Sonder({e.intacte, e.vide, e.tronque5k, e.moitie, e.texte, e.moitieAvecVignette},
               sortie.path(), &code);
    EXPECT_EQ(code, 1); // not every file was read whole
    const QString illisible = QString::fromUtf8(TexteFichierIllisible);
    const QString incomplet = QString::fromUtf8(TexteFichierIncomplet);
    const struct {
        fs::path fichier;
        bool endommage;
        const char *source;
        QString erreur;
    } cas[] = {
        {e.intacte, false, "decode", {}},
        {e.vide, true, "placeholder", illisible},
        {e.texte, true, "placeholder", illisible},
        // A file cut short shows what it holds.
        {e.tronque5k, true, "decode", incomplet},
        {e.moitie, true, "decode", incomplet},
        // Its whole EXIF thumbnail is shown, and the photo behind it said to be cut.
        {e.moitieAvecVignette, true, "exif-thumbnail", incomplet},
    };
    const QImage reference = MagickAutoOriented(e.intacte, QSize(96, 72));
    for (const auto &c : cas) {
        SCOPED_TRACE(c.fichier.filename().string());
        const auto it = vignettes.find(c.fichier.filename().string());
        ASSERT_NE(it, vignettes.end());
        const QJsonObject &o = it->second.json;
        EXPECT_EQ(o.value(QStringLiteral("damaged")).toBool(), c.endommage);
        EXPECT_EQ(o.value(QStringLiteral("source")).toString().toStdString(), c.source);
        EXPECT_EQ(o.value(QStringLiteral("error")).toString(), c.erreur);
        EXPECT_FALSE(it->second.image.isNull()); // the damaged picture too: never a blank cell
        if (c.fichier == e.moitie) {
            // Its upper half is the photo's.
            const QImage haut = it->second.image.copy(0, 0, 96, 30);
            EXPECT_LT(MeanChannelDifference(haut, reference.copy(0, 0, 96, 30)), 12.0);
        }
    }

    // The cell: the same picture and a hint that says why.
    InitialiserUtilitaires();
    ExtensionsPhotos = {QStringLiteral("JPG")};
    for (const auto &c : cas) {
        SCOPED_TRACE(c.fichier.filename().string());
        TApercuImage cellule;
        cellule.setFichierImage(QPath(c.fichier));
        EXPECT_FALSE(cellule.Image->image().isNull());
        EXPECT_EQ(cellule.toolTip().contains(illisible), c.erreur == illisible);
        EXPECT_EQ(cellule.toolTip().contains(incomplet), c.erreur == incomplet);
        EXPECT_FALSE(cellule.toolTip().contains(QStringLiteral("0 x 0")));
    }
}

} // namespace
