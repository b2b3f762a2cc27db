// The patchwork: sizes from the worked examples, cells where they belong on a grid of solid
// colours, the ceiling, and the saved files read back by ImageMagick.
#include "tools/patchwork/patchwork.h"

#include "tests/tools/outils_photo_fixture.h"

#include <QFileInfo>
#include <QPainter>

using namespace vistarel::patchwork;
using namespace vistarel::test;

TEST(Patchwork, SizesPlacementAndCeiling) {
    EXPECT_EQ(TaillePatchwork(10, 10, {50, 50}, 5), QSize(555, 555));
    EXPECT_EQ(HauteurVignette(3, 160, 0), 90); // "16 x 9"
    EXPECT_EQ(HauteurVignette(1, 50, 0), 37);  // "4 x 3": trunc(50 / 4 × 3)
    EXPECT_EQ(HauteurVignette(6, 90, 0), 160); // "9 x 16"
    EXPECT_EQ(HauteurVignette(kFormatPersonnalise, 90, 70), 70);

    const QStringList trois{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"),
                            QStringLiteral("c.jpg")};
    const auto cases = Placer(2, 2, {50, 40}, 5, trois, true);
    ASSERT_EQ(cases.size(), 4u);
    EXPECT_EQ(cases[3].Fichier, QStringLiteral("a.jpg")); // round again after the last
    EXPECT_EQ(cases[1].PosX, 60);
    EXPECT_EQ(cases[2].PosY, 50);
    const auto auHasard = Placer(3, 1, {10, 10}, 0, trois, false, [](int n) { return n - 1; });
    for (const auto &c : auHasard)
        EXPECT_EQ(c.Fichier, QStringLiteral("c.jpg"));

    // The largest grid of the controls: 30 × 30 cells of 1000 px with a gutter of 100.
    EXPECT_TRUE(TropGrand(TaillePatchwork(30, 30, {1000, 1000}, 100)));
    EXPECT_TRUE(TropGrand({40000, 10}));
    EXPECT_FALSE(TropGrand(TaillePatchwork(10, 10, {1000, 1000}, 100)));
    EXPECT_TRUE(EstJpeg(QStringLiteral("x.JPEG")));
    EXPECT_FALSE(EstJpeg(QStringLiteral("x.png")));
}

class PatchworkFichiers : public OutilsPhotoTest {};

TEST_F(PatchworkFichiers, CellsOfSolidColoursLandInTheirPlace) {
    const char *couleurs[] = {"red", "lime", "blue"};
    QStringList photos;
    for (const char *c : couleurs)
        photos << QPath(Photo(std::string(c) + ".jpg", 64, 48, {}, std::string("xc:") + c));
    photos << QPath(Photo("pas_jpeg.png", 64, 48, {}, "xc:black").replace_extension(".png"));
    const QSize v(40, 30);
    const int g = 4;
    const QSize taille = TaillePatchwork(2, 2, v, g);
    QImage image(taille, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        for (const TEmplacement &c : Placer(2, 2, v, g, photos, true))
            p.drawImage(c.PosX, c.PosY, Vignette(c.Fichier, v, true, Qt::black));
    }
    QString erreur;
    const QString jpg = Enregistrer(image, QPath(dossier / "pw.jpg"), false, &erreur);
    ASSERT_FALSE(jpg.isEmpty()) << erreur.toStdString();
    const QString bmp = Enregistrer(image, QPath(dossier / "pw.bmp"), false, &erreur);
    ASSERT_FALSE(bmp.isEmpty()) << erreur.toStdString();
    // The name typed is the name written: a PNG for ".png", a JPEG without extension; an
    // extension of another format is refused, never doubled ("x.tga.jpg").
    const QString png = Enregistrer(image, QPath(dossier / "pw.PNG"), false, &erreur);
    EXPECT_EQ(png, QPath(dossier / "pw.PNG")) << erreur.toStdString();
    EXPECT_EQ(vistarel::test::RunCommand({"identify", "-format", "%m", png.toStdString()}).out,
              "PNG");
    EXPECT_EQ(Enregistrer(image, QPath(dossier / "sans"), false, &erreur),
              QPath(dossier / "sans.jpg"));
    EXPECT_TRUE(Enregistrer(image, QPath(dossier / "pw.tga"), false, &erreur).isEmpty());
    EXPECT_TRUE(erreur.contains(QStringLiteral("« pw.tga »"))) << erreur.toStdString();
    EXPECT_FALSE(std::filesystem::exists(dossier / "pw.tga") ||
                 std::filesystem::exists(dossier / "pw.tga.jpg"));

    const QImage lu = MagickResult({bmp.toStdString()}, taille.width(), taille.height());
    ASSERT_FALSE(lu.isNull());
    EXPECT_EQ(MaxChannelDifference(lu, image.convertToFormat(QImage::Format_ARGB32)), 0);
    const QImage luJpeg = MagickResult({jpg.toStdString()}, taille.width(), taille.height());
    ASSERT_FALSE(luJpeg.isNull());
    // The centre of each cell, and the gutter.
    const auto centre = [&](int c, int r) {
        return luJpeg.pixelColor(g + (g + v.width()) * c + v.width() / 2,
                                 g + (g + v.height()) * r + v.height() / 2);
    };
    EXPECT_GT(centre(0, 0).red(), 240);
    EXPECT_LT(centre(0, 0).green(), 15);
    EXPECT_GT(centre(1, 0).green(), 240);
    EXPECT_GT(centre(0, 1).blue(), 240);
    EXPECT_EQ(centre(1, 1), QColor(Qt::white)); // not a JPEG: a white cell
    EXPECT_LT(luJpeg.pixelColor(1, 1).lightness(), 15);
}

TEST_F(PatchworkFichiers, SavingReplacesAnExistingFileOnlyOnceTheNewOneIsWritten) {
    const auto cible = dossier / "ancien.jpg";
    WriteFileText(cible, "ancien");
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::green);
    QString erreur;
    EXPECT_EQ(Enregistrer(image, QPath(cible), true, &erreur), QPath(cible));
    EXPECT_EQ(Dimensions(cible), std::make_pair(20, 10));
    // A folder that is not there: the old file is never touched, the reason given.
    EXPECT_TRUE(Enregistrer(image, QPath(dossier / "absent" / "x.jpg"), true, &erreur).isEmpty());
    EXPECT_FALSE(erreur.isEmpty());
    EXPECT_EQ(EntryCount(dossier.path()), 1u);
}
