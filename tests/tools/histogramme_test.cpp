/*
 * Holds the histogram widget to two outside references: per-channel counts taken from
 * ImageMagick's text histogram, and curve heights worked out by hand for small pictures. A picture
 * enters the widget as a bitmap or as a PNG path; the tests then read back its counts, the 256 x
 * 150 field it draws, the alarm button and the read-out label. Mouse input is simulated by sending
 * events straight to the drawing zone. Random pictures come from fixed seeds, so a failure can be
 * repeated.
 */
#include "tools/viewer/histogramme.h"

#include "tests/support/pixel_oracle.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

using vistarel::test::QPath;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

namespace {

struct Comptes {
    // Indexed by channel (0 red, 1 green, 2 blue), then by level. The braces zero the counts,
    // which the parser relies on because it only adds to them.
    std::array<std::array<long, 256>, 3> canaux{};
};

// ImageMagick's histogram of a file (one line per colour: "count: (r,g,b[,a]) ..."),
// folded into per-channel counts of the pixels whose alpha is not 0.
Comptes ComptesMagick(const std::filesystem::path &fichier) {
    // The 8-bit depth keeps levels within 0 to 255, so they can index the arrays directly; the
    // final "-" sends the text to standard output.
    const auto r = RunCommand(
        {"convert", fichier.string(), "-depth", "8", "-format", "%c", "histogram:info:-"});
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning counts cannot do.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Comptes c;
    std::istringstream lignes(r.out);
    for (std::string ligne; std::getline(lignes, ligne);) {
        long n = 0;
        // Alpha starts at 255, so a line giving only three components counts as opaque.
        int v[4] = {0, 0, 0, 255};
        const auto ouvre = ligne.find('(');
        if (ouvre == std::string::npos)
            continue;
        // The count is what precedes the first colon, and stol skips leading spaces: "  12:
        // (200,10,10,255)" gives 12.
        n = std::stol(ligne.substr(0, ligne.find(':')));
        const int lus =
            std::sscanf(ligne.c_str() + ouvre + 1, "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
        EXPECT_GE(lus, 3) << ligne;
        if (v[3] == 0)
            continue;
        for (int k = 0; k < 3; ++k)
            c.canaux[std::size_t(k)][std::size_t(v[k])] += n;
    }
    return c;
}

// The first wrong level ends the comparison, so a shifted histogram yields one message and not
// hundreds. ASSERT only leaves this helper; the calling test goes on.
void ComparerAuxComptes(const TRGBHistoArray &h, const Comptes &c) {
    for (std::size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(h.Red[i], c.canaux[0][i]) << "rouge " << i;
        ASSERT_EQ(h.Green[i], c.canaux[1][i]) << "vert " << i;
        ASSERT_EQ(h.Blue[i], c.canaux[2][i]) << "bleu " << i;
    }
}

// The standard fixes mt19937's sequence for a given seed, so the pixels are the same on every
// platform. One 32-bit draw supplies alpha and the three colours together.
QImage Aleatoire(int largeur, int hauteur, unsigned graine, bool transparence) {
    std::mt19937 hasard(graine);
    QImage image(largeur, hauteur, QImage::Format_ARGB32);
    for (int y = 0; y < hauteur; ++y)
        for (int x = 0; x < largeur; ++x) {
            QRgb p = hasard();
            if (!transparence)
                p |= 0xFF000000u;
            else if (x % 5 == 0)
                p &= 0x00FFFFFFu; // fully transparent, whatever its colour
            image.setPixel(x, y, p);
        }
    return image;
}

// How many pixels of column x are pure `couleur` in the shown field.
int HauteurColonne(const QImage &champ, int x, QRgb couleur) {
    int n = 0;
    for (int y = 0; y < champ.height(); ++y)
        n += champ.pixel(x, y) == couleur ? 1 : 0;
    return n;
}

// sendEvent delivers the move before it returns, so the caller can read the label at once without
// running the event loop.
void BougerSouris(QWidget *zone, int x) {
    QMouseEvent mouvement(QEvent::MouseMove, QPointF(x, 20), zone->mapToGlobal(QPointF(x, 20)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &mouvement);
}

TEST(Histogramme, CountsMatchImageMagicksHistogram) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dossier;
    struct Cas {
        const char *nom;
        QImage image;
    } cas[] = {{"transparence", Aleatoire(97, 61, 1, true)},
               {"opaque", Aleatoire(120, 80, 2, false).convertToFormat(QImage::Format_RGB32)},
               {"premultiplie",
                Aleatoire(50, 40, 3, true).convertToFormat(QImage::Format_ARGB32_Premultiplied)}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        const auto png = dossier / (std::string(c.nom) + ".png");
        ASSERT_TRUE(c.image.save(QPath(png)));
        // The expected counts come from the saved PNG and serve twice: for the picture in memory
        // and for the same picture loaded by name. In the premultiplied case both routes must
        // therefore recover the same colours.
        const Comptes attendus = ComptesMagick(png);
        ComparerAuxComptes(CompterHistogramme(c.image), attendus);

        THistogramme cadre;
        cadre.setFichier(QPath(png));
        EXPECT_EQ(cadre.Fichier(), QPath(png));
        ComparerAuxComptes(cadre.Histogramme(), attendus);
    }
}

TEST(Histogramme, FullyTransparentPictureDrawsNothing) {
    QImage image(40, 30, QImage::Format_ARGB32);
    // A visible red is kept under alpha 0, so counting these pixels by mistake would give maxima
    // above zero.
    image.fill(qRgba(200, 10, 10, 0));
    THistogramme cadre;
    cadre.setBitmap(image);
    const TRGBHistoArray &h = cadre.Histogramme();
    EXPECT_EQ(h.MaxR + h.MaxG + h.MaxB, 0u);
    EXPECT_TRUE(cadre.Bt_Alarme->isHidden());
    const QImage champ = cadre.ImageAffichee();
    // The size is settled first, because an empty image would let the pixel loops below pass
    // without checking anything.
    ASSERT_EQ(champ.size(), QSize(256, 150));
    for (int y = 0; y < champ.height(); ++y)
        for (int x = 0; x < champ.width(); ++x)
            ASSERT_EQ(champ.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
}

// 90 white pixels and 10 at level 100: the peak dwarfs the mean (100 / 256), so the curves
// are drawn 1.5 times higher (level 100: 10 x 150 / 90 x 1.5 = 25) until the alarm is clicked
// (10 x 150 / 90 = 16.7, truncated to 16); the peak itself is clipped at 149.
TEST(Histogramme, DominantLevelRaisesTheAlarmUntilClicked) {
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    // Row 4 is replaced from end to end, which leaves the 90 white and 10 grey pixels.
    for (int x = 0; x < 10; ++x)
        image.setPixel(x, 4, qRgb(100, 100, 100));
    THistogramme cadre;
    cadre.setBitmap(image);
    cadre.ChoixCanal->setCurrentIndex(1); // red alone, opaque over black
    const QRgb rouge = qRgb(255, 0, 0);
    EXPECT_FALSE(cadre.Bt_Alarme->isHidden());
    QImage champ = cadre.ImageAffichee();
    EXPECT_EQ(HauteurColonne(champ, 100, rouge), 25);
    EXPECT_EQ(HauteurColonne(champ, 255, rouge), 149);
    EXPECT_EQ(HauteurColonne(champ, 0, rouge), 0);

    cadre.Bt_Alarme->click();
    EXPECT_TRUE(cadre.Bt_Alarme->isHidden());
    champ = cadre.ImageAffichee();
    EXPECT_EQ(HauteurColonne(champ, 100, rouge), 16);
    EXPECT_EQ(HauteurColonne(champ, 255, rouge), 149);
    // Green and blue are hidden with "Canal Rouge".
    for (int y = 0; y < 150; ++y)
        ASSERT_EQ(qGreen(champ.pixel(100, y)) + qBlue(champ.pixel(100, y)), 0);

    // An even spread (each level once) gives no alarm and full-height curves.
    QImage rampe(256, 1, QImage::Format_RGB32);
    // Every level has one pixel, so peak and mean are both 1: 1 x 150 / 1 = 150, clipped to 149 in
    // each column.
    for (int x = 0; x < 256; ++x)
        rampe.setPixel(x, 0, qRgb(x, x, x));
    cadre.setBitmap(rampe);
    EXPECT_TRUE(cadre.Bt_Alarme->isHidden());
    champ = cadre.ImageAffichee();
    EXPECT_EQ(HauteurColonne(champ, 0, rouge), 149);
    EXPECT_EQ(HauteurColonne(champ, 255, rouge), 149);
}

TEST(Histogramme, ReadOutFollowsTheMouseAndTheChannel) {
    QImage image(10, 3, QImage::Format_RGB32);
    image.fill(qRgb(100, 7, 100));
    // One pixel of the 30 differs, leaving 29 of the fill. Level 100 then has 29 in red, 1 in
    // green and 29 in blue, hence 59 for all channels together; x = 300 lies past the field and
    // reads as level 255.
    image.setPixel(0, 0, qRgb(7, 100, 255));
    THistogramme cadre;
    cadre.setBitmap(image);
    struct Cas {
        int canal;
        int x;
        const char *texte;
    } cas[] = {{0, 100, "Niveaux: 100 Pixels: 59"}, {1, 100, "Niveaux: 100 Pixels: 29"},
               {2, 100, "Niveaux: 100 Pixels: 1"},  {3, 255, "Niveaux: 255 Pixels: 1"},
               {2, 7, "Niveaux: 7 Pixels: 29"},     {0, 300, "Niveaux: 255 Pixels: 1"}};
    for (const Cas &c : cas) {
        // The channel is chosen before the move, so each text results from a move made under that
        // channel.
        cadre.ChoixCanal->setCurrentIndex(c.canal);
        BougerSouris(cadre.Histo1, c.x);
        EXPECT_EQ(cadre.Lb_Infos->text().toStdString(), c.texte);
        EXPECT_FALSE(cadre.Lb_Infos->isHidden());
    }
    QEvent sortie(QEvent::Leave);
    QApplication::sendEvent(cadre.Histo1, &sortie);
    EXPECT_TRUE(cadre.Lb_Infos->isHidden());
}

TEST(Histogramme, CsvExportHasTheHeaderAndOneCrLfLinePerLevel) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dossier;
    const auto png = dossier / "x.png";
    ASSERT_TRUE(Aleatoire(64, 64, 9, true).save(QPath(png)));
    const Comptes c = ComptesMagick(png);
    std::string attendu = "Position;Rouge;Vert;Bleu\r\n";
    for (int i = 0; i < 256; ++i)
        attendu += std::to_string(i) + ";" + std::to_string(c.canaux[0][std::size_t(i)]) + ";" +
                   std::to_string(c.canaux[1][std::size_t(i)]) + ";" +
                   std::to_string(c.canaux[2][std::size_t(i)]) + "\r\n";

    THistogramme cadre;
    cadre.setFichier(QPath(png));
    const auto csv = dossier / "histo.csv";
    // An older file is already there, so the export must replace its content entirely.
    vistarel::test::WriteFileText(csv, "ancien contenu");
    ASSERT_TRUE(cadre.ExporterCSV(QPath(csv)));
    EXPECT_EQ(vistarel::test::ReadFileText(csv), attendu);

    // Neither a missing parent folder nor an empty name may succeed; the folder must then still
    // hold just the PNG and the first CSV.
    EXPECT_FALSE(cadre.ExporterCSV(QPath(dossier / "absent" / "histo.csv")));
    EXPECT_FALSE(cadre.ExporterCSV(QString()));
    EXPECT_EQ(vistarel::test::EntryCount(dossier.path()), 2u) << "no partial file left";
}

TEST(Histogramme, UnreadableFileClearsTheNameAndKeepsTheHistogram) {
    TempDir dossier;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    THistogramme cadre;
    cadre.setBitmap(image);
    // The extension promises a PNG but the content is plain text, so loading fails after the name
    // has been accepted as a path.
    const auto faux = dossier / "faux.png";
    vistarel::test::WriteFileText(faux, "pas une image");
    cadre.setFichier(QPath(faux));
    EXPECT_TRUE(cadre.Fichier().isEmpty());
    // All 16 pixels of the earlier 4 x 4 picture have red 1, so 16 shows its counts survived the
    // failed load.
    EXPECT_EQ(cadre.Histogramme().Red[1], 16);
    // An empty picture is ignored too.
    cadre.setBitmap(QImage());
    EXPECT_EQ(cadre.Histogramme().Blue[3], 16);
    cadre.Clear();
    EXPECT_EQ(cadre.Histogramme().Blue[3], 0);
    EXPECT_EQ(cadre.Histogramme().MaxB, 0u);
}

TEST(Histogramme, ScreenshotForPeopleToLookAt) {
    THistogramme cadre;
    QImage image(300, 200, QImage::Format_RGB32);
    // The divisors are the largest coordinates (299, 199 and their sum 498), so each ramp runs
    // from 0 to exactly 255.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            image.setPixel(x, y, qRgb(x * 255 / 299, y * 255 / 199, (x + y) * 255 / 498));
    cadre.setBitmap(image);
    cadre.show();
    // Lets pending layout and paint events run before the widget is grabbed.
    QApplication::processEvents();
    const QImage capture = cadre.grab().toImage();
    EXPECT_EQ(capture.size(), QSize(275, 220));
#ifdef VISTAREL_SCREENSHOT_DIR
    QDir().mkpath(QStringLiteral(VISTAREL_SCREENSHOT_DIR));
    EXPECT_TRUE(capture.save(QStringLiteral(VISTAREL_SCREENSHOT_DIR "/histogramme.png")));
#endif
}

} // namespace
