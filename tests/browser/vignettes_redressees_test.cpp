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
#include <QPainter>
#include <QTransform>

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

// A photo stored with the EXIF thumbnail and Orientation given (none: no thumbnail).
fs::path PhotoAvecMiniature(const fs::path &dossier, const std::string &nom, const QImage &photo,
                            const QImage &miniature, int orientation) {
    const fs::path chemin = dossier / nom, vignette = dossier / (nom + ".vignette.jpg");
    photo.save(QPath(chemin), "JPG", 95);
    std::vector<std::string> argv = {"exiftool",
                                     "-q",
                                     "-overwrite_original",
                                     "-n",
                                     "-Orientation=" + std::to_string(orientation),
                                     "-Model=Miniature",
                                     "-ExifImageWidth=" + std::to_string(photo.width()),
                                     "-ExifImageHeight=" + std::to_string(photo.height())};
    if (!miniature.isNull()) {
        miniature.save(QPath(vignette), "JPG", 90);
        argv.push_back("-ThumbnailImage<=" + vignette.string());
    }
    argv.push_back(chemin.string());
    EXPECT_EQ(RunCommand(argv).exitCode, 0) << nom;
    return chemin;
}

// A 160 x 120 thumbnail of a picture of another shape: the picture fitted in the middle of
// black bands.
QImage MiniatureABandes(const QImage &photo) {
    QImage miniature(160, 120, QImage::Format_RGB32);
    miniature.fill(Qt::black);
    const QImage reduite = photo.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter(&miniature)
        .drawImage((160 - reduite.width()) / 2, (120 - reduite.height()) / 2, reduite);
    return miniature;
}

// An EXIF thumbnail is shown only when it has the photo's shape: cameras that turn the photo
// itself, or programs that edit it, leave the old landscape thumbnail on a portrait photo, and
// the cell decodes the photo instead of showing it sideways or mirrored; a 4:3 thumbnail of a
// 3:2 photo is shown without its black bands. Against ImageMagick's -auto-orient of the photo,
// with the corpus's orientation set and its two camera photos of this kind (a 3:2 photo with
// a squeezed 4:3 thumbnail, a 16:9 one with a banded thumbnail).
TEST(VignettesRedressees, UneMiniatureDUneAutreFormeNestPasMontree) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dossier;
    const QImage paysage = vistarel::test::MotifAsymetrique(480, 320);
    const QImage portrait = paysage.transformed(QTransform().rotate(90));
    const QImage miniaturePaysage =
        paysage.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    struct Cas {
        fs::path photo;
        const char *source;
    };
    std::vector<Cas> cas = {
        // The camera turned the photo and left its landscape thumbnail.
        {PhotoAvecMiniature(dossier.path(), "tournee.jpg", portrait, miniaturePaysage, 1),
         "decode"},
        // Transposed by its Orientation; the thumbnail was stored already upright, so that
        // the Orientation would show it sideways and mirrored.
        {PhotoAvecMiniature(dossier.path(), "transposee.jpg", paysage,
                            portrait.scaled(120, 160, Qt::IgnoreAspectRatio), 5),
         "decode"},
        // Black bands above and below a 3:2 photo, upright or turned by its Orientation.
        {PhotoAvecMiniature(dossier.path(), "bandes.jpg", paysage, MiniatureABandes(paysage), 1),
         "exif-thumbnail"},
        {PhotoAvecMiniature(dossier.path(), "bandes_6.jpg", paysage, MiniatureABandes(paysage), 6),
         "exif-thumbnail"},
        // A thumbnail of the photo's shape stays.
        {PhotoAvecMiniature(dossier.path(), "a_jour.jpg", paysage,
                            paysage.scaled(160, 107, Qt::IgnoreAspectRatio), 8),
         "exif-thumbnail"},
    };
    if (const auto corpus = vistarel::test::CorpusDir()) {
        const fs::path photos = *corpus / "photos" / "jpg";
        if (fs::is_directory(photos / "orientation")) {
            for (const auto &f :
                 vistarel::test::FilesWithExtensions(photos / "orientation", {".jpg"}))
                cas.push_back({f, "decode"});
            cas.push_back({photos / "exif-org" / "ricoh-rdc5300.jpg", "decode"});
            cas.push_back({photos / "tests" / "45-gps_ifd.jpg", "exif-thumbnail"});
        }
    }
    std::vector<fs::path> fichiers;
    for (const Cas &c : cas)
        fichiers.push_back(c.photo);
    TempDir sortie;
    const auto vignettes = Sonder(fichiers, sortie.path());
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.photo.filename().string());
        const auto it = vignettes.find(c.photo.filename().string());
        ASSERT_NE(it, vignettes.end());
        const Vignette &v = it->second;
        EXPECT_EQ(v.json.value(QStringLiteral("source")).toString().toStdString(), c.source);
        // The upright size; a photo decoded at 1/4 or 1/8 counts its last pixels whole.
        const QSize droite = MagickAutoOrientedSize(c.photo);
        EXPECT_NEAR(v.json.value(QStringLiteral("width")).toInt(), droite.width(), 7);
        EXPECT_NEAR(v.json.value(QStringLiteral("height")).toInt(), droite.height(), 7);
        ASSERT_FALSE(v.image.isNull());
        // The photo's shape within a pixel of the 96-pixel box, and its picture.
        const QSize attendue = droite.scaled(96, 96, Qt::KeepAspectRatio);
        EXPECT_LE(std::abs(v.image.width() - attendue.width()), 1);
        EXPECT_LE(std::abs(v.image.height() - attendue.height()), 1);
        EXPECT_LT(MeanChannelDifference(v.image, MagickAutoOriented(c.photo, v.image.size())),
                  12.0);
    }

    // The cell shows the same pictures.
    InitialiserUtilitaires();
    ExtensionsPhotos = {QStringLiteral("JPG")};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(cas[i].photo.filename().string());
        TApercuImage cellule;
        cellule.setFichierImage(QPath(cas[i].photo));
        const QImage image = cellule.Image->image();
        ASSERT_FALSE(image.isNull());
        EXPECT_LT(MeanChannelDifference(image, MagickAutoOriented(cas[i].photo, image.size())),
                  12.0);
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

// A photo whose name is not UTF-8 (an old card's Latin-1) gets its picture under its own name's
// bytes, not under a name with replacement characters.
TEST(VignettesRedressees, UnNomQuiNEstPasUtf8GardeSesOctetsDansLaSortie) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dossier;
    TempDir sortie;
    const fs::path photo = dossier.path() / "photo \xe9t\xe9.jpg";
    ASSERT_EQ(
        RunCommand({"convert", "-size", "64x48", "gradient:red-blue", photo.string()}).exitCode, 0);
    int code = -1;
    Sonder({photo}, sortie.path(), &code);
    EXPECT_EQ(code, 0);
    const std::string png = vistarel::test::ReadFileText(sortie.path() / "photo \xe9t\xe9.png");
    EXPECT_EQ(png.substr(0, 4), "\x89PNG");
    EXPECT_EQ(vistarel::test::EntryCount(sortie.path()), 1u);
}
