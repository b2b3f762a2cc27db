// The viewer window offscreen: loading and its titles, the half-size decode, the metadata
// actions, zoom, the editor buttons, the comparison view, and screenshots for people to look
// at (build/screenshots, not checked).
#include "tools/viewer/fen_image.h"

#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/marking/liste_marques.h"
#include "platform/form_storage.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/support/pixel_oracle.h"
#include "tests/tools/visionneuse_fixture.h"
#include "tools/viewer/bouton_application.h"
#include "tools/viewer/textes_visionneuse.h"
#include "tools/viewer/vue_image.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

// Tests built on this fixture generate their pictures at run time in `dossier`, so the expected
// sizes and titles follow from the arguments given to `Photo` and no sample file has to be kept.
class Visionneuse : public VisionneuseFixture {
protected:
    // A photo made by ImageMagick, optionally given an EXIF block by exiftool.
    QString Photo(const std::string &nom, const std::string &taille, bool exif = false,
                  const std::string &motif = "gradient:navy-orange") {
        // The fixed seed makes random patterns such as plasma repeatable from run to run, and the
        // swirl bends the plain gradient so that pixels vary in both directions. EXPECT is used
        // because gtest's ASSERT macros only compile in functions returning void.
        const fs::path chemin = dossier / nom;
        EXPECT_TRUE(
            MakeWithMagick({"-size", taille, "-seed", "7", motif, "-swirl", "200"}, chemin));
        if (exif) {
            // Writing a single tag is enough for exiftool to create the EXIF block. Without
            // -overwrite_original it would leave a backup copy beside the photo.
            EXPECT_EQ(RunCommand(
                          {"exiftool", "-q", "-overwrite_original", "-Make=Essai", chemin.string()})
                          .exitCode,
                      0);
        }
        return QPath(chemin);
    }

    // Showing a widget only queues part of its layout and painting. Running the event loop for 20
    // ms and then draining it gives the views their real size before a test reads a scale or a
    // scroll bar.
    void Montrer() {
        vue->show();
        QTest::qWait(20);
        QApplication::processEvents();
    }

    // mkpath creates missing parents and also succeeds when the folder already exists, so each
    // screenshot can call this again.
    static QString DossierCaptures() {
        const QString d = QStringLiteral(VISTAREL_SCREENSHOT_DIR);
        QDir().mkpath(d);
        return d;
    }
};

// The odd size is deliberate: halving 1601 x 1203 rounds up to 801 x 602, and doubling that gives
// the 1602 x 1204 expected in the title, one more than the real size each way.
TEST_F(Visionneuse, HalfSizeDecodeIsDjpegsFastHalfScale) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("djpeg");
    principale->QuartResolutionFixe->setChecked(true);
    const QString photo = Photo("grande.jpg", "1601x1203");
    Montrer();
    vue->setFichierImage(photo);
    // djpeg serves as an independent reference decoder. A null result stops the test, since
    // comparing pixels with it would mean nothing.
    const QImage attendu = DjpegPixels(dossier / "grande.jpg", 2);
    ASSERT_FALSE(attendu.isNull());
    EXPECT_EQ(DiviseurResolution, 2);
    // Both images are brought to the same pixel format first; the tolerance is zero, so the two
    // decodes must agree exactly.
    EXPECT_EQ(
        MaxChannelDifference(vue->ImgView->Bitmap().convertToFormat(QImage::Format_RGB32), attendu),
        0);
    // The half-size picture's sizes doubled in the title, with "½".
    EXPECT_EQ(vue->windowTitle(),
              vistarel::visionneuse::TitreAvecDimensions(QString(), photo, 1602, 1204, true));
}

// Counterpart of the half-size case: with the box cleared, a 300 x 200 photo must end at divisor 1
// with all its pixels. The title then carries no dimensions, which are looked for in the tooltip
// instead.
TEST_F(Visionneuse, SmallJpegIsReloadedWholeAndTitledWithThePathsOnly) {
    VISTAREL_REQUIRE_TOOL("convert");
    principale->QuartResolutionFixe->setChecked(false);
    const QString photo = Photo("petite.jpg", "300x200");
    Montrer();
    vue->setFichierImage(photo);
    EXPECT_EQ(DiviseurResolution, 1);
    EXPECT_EQ(vue->ImgView->Bitmap().size(), QSize(300, 200));
    EXPECT_EQ(vue->windowTitle(), QStringLiteral(" | ") + photo);
    EXPECT_TRUE(
        vue->Bt_InfosPhotos->toolTip().endsWith(QStringLiteral("Largeur x Hauteur = 300 x 200")));
}

TEST_F(Visionneuse, TiffShowsItsTrueSizeAndTheViewScale) {
    VISTAREL_REQUIRE_TOOL("convert");
    const QString tif = Photo("image.tif", "500x300");
    Montrer();
    // The divisor is a global shared with other loads. If the stale 4 were still applied, the
    // title would not say 500 x 300 and the scale text below, computed with divisor 1, would
    // differ.
    DiviseurResolution = 4; // as left by a thumbnail load
    vue->setFichierImage(tif);
    EXPECT_EQ(vue->windowTitle(),
              vistarel::visionneuse::TitreAvecDimensions(QString(), tif, 500, 300, false));
    EXPECT_EQ(vue->Label1->text(), vistarel::visionneuse::TexteEchelle(vue->ImgView->Echelle(), 1));
}

// The three loads run in sequence on the same window, so the test also covers what is carried over
// from one file to the next, not just the final state of each.
TEST_F(Visionneuse, UnsupportedFileDisablesTheMetadataActions) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("exiftool");
    const QString photo = Photo("avec_exif.jpg", "400x300", true);
    Montrer();
    vue->setFichierImage(photo);
    ASSERT_TRUE(vue->ImageContientExif);
    EXPECT_TRUE(vue->SupprimerExif->isEnabled());
    // The same bytes under an extension the light reader reads but the viewer does not show.
    const fs::path jpe = dossier / "meme.jpe";
    // Copying the file keeps the EXIF block intact, so the extension alone explains why the
    // actions become disabled.
    fs::copy_file(dossier / "avec_exif.jpg", jpe);
    vue->setFichierImage(QPath(jpe));
    EXPECT_FALSE(vue->ChargementReussi());
    // Nothing of the previous photo stays: the view says why, the title is this file's.
    EXPECT_TRUE(vue->ImgView->Vide());
    EXPECT_EQ(vue->ImgView->Message(),
              QStringLiteral("Pas de visualiseur intégré pour ce type d'image"));
    EXPECT_TRUE(vue->windowTitle().startsWith(QStringLiteral(" | ") + QPath(jpe)));
    for (QAction *a :
         {vue->AffichertotaliteExif, vue->MettrejourExif, vue->SupprimerExif, vue->InsererExif})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // A JPEG that cannot be decoded clears the view and disables them too.
    WriteFileText(dossier / "abime.jpg", "pas un jpeg");
    vue->setFichierImage(QPath(dossier / "abime.jpg"));
    EXPECT_TRUE(vue->ImgView->Vide());
    EXPECT_FALSE(vue->SupprimerExif->isEnabled());
}

// Covers formats whose picture does not come from a plain photo decode, then the move from a
// document with a preview to one without, where stale content would be easiest to miss.
TEST_F(Visionneuse, PsdAndEditorDocumentTitles) {
    VISTAREL_REQUIRE_TOOL("convert");
    const QString psd = Photo("calque.psd", "120x80");
    Montrer();
    vue->setFichierImage(psd);
    ASSERT_FALSE(vue->ImgView->Vide());
    EXPECT_EQ(vue->windowTitle(),
              vistarel::visionneuse::TitreAvecDimensions(QString(), psd, 120, 80, false));
    EXPECT_FALSE(vue->Bt_Exif->isEnabled());

    // An editor document: its own bytes, then the PNG preview appended.
    const QString png = Photo("apercu.png", "90x60");
    // The 4000 filler bytes push the PNG away from the start of the file, so the preview has to be
    // located inside the document; finding 90 x 60 shows that it was.
    std::vector<unsigned char> document(4000, 0x5A);
    const auto octets = ReadFileBytes(dossier / "apercu.png");
    document.insert(document.end(), octets.begin(), octets.end());
    WriteFileBytes(dossier / "projet.afphoto", document);
    const QString projet = QPath(dossier / "projet.afphoto");
    vue->setFichierImage(projet);
    EXPECT_EQ(vue->ImgView->Bitmap().size(), QSize(90, 60));
    EXPECT_EQ(vue->windowTitle(), vistarel::visionneuse::TitreDocumentEditeur(projet));
    EXPECT_TRUE(vue->Bt_InfosPhotos->toolTip().contains(QStringLiteral("Pas d'infos")));
    EXPECT_FALSE(vue->SupprimerExif->isEnabled());
    // A document without a preview says so; the previous document's picture and title go.
    WriteFileText(dossier / "vide.afphoto", std::string(100, 'x'));
    const QString vide = QPath(dossier / "vide.afphoto");
    vue->setFichierImage(vide);
    EXPECT_TRUE(vue->ImgView->Vide());
    EXPECT_TRUE(vue->ImgView->Message().startsWith(QStringLiteral("Pas d'aperçu")));
    EXPECT_TRUE(vue->windowTitle().contains(vide));
    // With no picture there is no scale to give, so the label keeps only its caption, without the
    // previous document's figure.
    EXPECT_EQ(vue->Label1->text(), QStringLiteral("Échelle : "));
    EXPECT_FALSE(vue->ChargementReussi());
}

// A notch multiplies the scale by 1.03. Going from 0.1 to 16 takes about 172 notches, so 200 reach
// the upper limit even from the lowest scale, and 400 are more than enough to come back down.
TEST_F(Visionneuse, WheelZoomStopsAtSixteenAndAtOneTenth) {
    VISTAREL_REQUIRE_TOOL("convert");
    vue->setFichierImage(Photo("zoom.png", "200x100"));
    Montrer();
    // sendEvent delivers synchronously and does not take ownership, so the event can live on the
    // stack and the scale is up to date on return. A delta of 120 is one standard wheel notch.
    const auto molette = [this](int delta, int fois) {
        for (int i = 0; i < fois; ++i) {
            QWheelEvent e(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(vue.get(), &e);
        }
    };
    molette(120, 200);
    EXPECT_DOUBLE_EQ(vue->ImgView->Echelle(), 16.0);
    // The comparison view must follow the main one at the limit too, otherwise the two pictures
    // would no longer be shown at the same scale.
    EXPECT_DOUBLE_EQ(vue->ImgView1->Echelle(), 16.0);
    EXPECT_EQ(vue->Label1->text(), vistarel::visionneuse::TexteEchelle(16.0, 1));
    molette(-120, 400);
    EXPECT_DOUBLE_EQ(vue->ImgView->Echelle(), 0.1);
    // The wheel over the picture zooms too.
    QWheelEvent surImage(QPointF(20, 20), vue->ImgView->viewport()->mapToGlobal(QPointF(20, 20)),
                         QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                         false);
    // In a scroll area the viewport is the widget that receives wheel events, hence a separate
    // check from the window-level one. One notch from the lower limit gives 0.1 x 1.03 = 0.103.
    QApplication::sendEvent(vue->ImgView->viewport(), &surImage);
    EXPECT_DOUBLE_EQ(vue->ImgView->Echelle(), 0.103);
    // Going back to 0.1 gives the click below a known start, so that it must produce 0.103 again.
    molette(-120, 1);
    // A left click on the scale label is one notch forward.
    QTest::mouseClick(vue->Label1, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(vue->ImgView->Echelle(), 0.103);
}

// A single red pixel in a non-square picture tells the transforms apart. It goes from (0,0) in 4 x
// 2 to (1,0) in 2 x 4, back to (0,0), then to (3,0) after the horizontal flip and (3,1) after the
// vertical one.
TEST_F(Visionneuse, DisplayTransformsTurnTheBitmapNotTheFile) {
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0)); // top left red
    const fs::path png = dossier / "coin.png";
    // PNG is lossless, so the red pixel can be compared exactly after loading.
    ASSERT_TRUE(image.save(QPath(png)));
    // The bytes are kept before any button is pressed, and compared at the end to show that the
    // transforms did not write to the file.
    const auto octets = ReadFileBytes(png);
    Montrer();
    vue->setFichierImage(QPath(png));
    const auto coin = [this](int x, int y) {
        return QColor(vue->ImgView->Bitmap().pixel(x, y)) == QColor(255, 0, 0);
    };
    vue->BtRotHoraire->click();
    // An ASSERT, because the coordinates tested next only make sense once width and height have
    // been swapped.
    ASSERT_EQ(vue->ImgView->Bitmap().size(), QSize(2, 4));
    EXPECT_TRUE(coin(1, 0)); // turned clockwise: top right
    vue->BtRotAntihoraire->click();
    EXPECT_TRUE(coin(0, 0));
    vue->Bt_FilpH->click();
    EXPECT_TRUE(coin(3, 0));
    vue->Bt_FilpV->click();
    EXPECT_TRUE(coin(3, 1));
    EXPECT_EQ(ReadFileBytes(png), octets);
}

TEST_F(Visionneuse, DraggingPansTheMainViewByTheMoveTimesTheScale) {
    VISTAREL_REQUIRE_TOOL("convert");
    const QString photo = Photo("large.png", "400x300");
    Montrer();
    vue->setFichierImage(photo);
    QApplication::processEvents();
    // The picture must be larger than the viewport in both directions, or the scroll bars would
    // have no range and the drag nothing to move.
    for (int i = 0; i < 60; ++i)
        vue->Zoomer(120); // about 5.9 times
    QApplication::processEvents();
    const double e = vue->ImgView->Echelle();
    QScrollBar *h = vue->ImgView->horizontalScrollBar();
    QScrollBar *v = vue->ImgView->verticalScrollBar();
    // Starting from the middle leaves room on both sides, so the expected positions are not
    // clamped at an end of the range.
    h->setValue(h->maximum() / 2);
    v->setValue(v->maximum() / 2);
    const int x0 = h->value(), y0 = v->value();
    QWidget *zone = vue->ImgView->viewport();
    QTest::mousePress(zone, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    // The event is built by hand to say that the left button is held during the move: a move has
    // no button of its own, so that goes in the separate set of pressed buttons.
    QMouseEvent deplacement(QEvent::MouseMove, QPointF(290, 280),
                            zone->mapToGlobal(QPointF(290, 280)), Qt::NoButton, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(zone, &deplacement);
    QTest::mouseRelease(zone, Qt::LeftButton, Qt::NoModifier, QPoint(290, 280));
    // The pointer goes 10 left and 20 up, so the scroll values grow. At a scale of 5.89, for
    // instance, they gain int(58.9) = 58 and int(117.8) = 117; the fraction is dropped, not
    // rounded.
    EXPECT_EQ(h->value(), x0 + int(10 * e));
    EXPECT_EQ(v->value(), y0 + int(20 * e));
}

// The expected image is computed from the full bitmap at the size the view chose. The final width
// check matters: at the original size the resampling would have nothing to reduce and the
// comparison would prove little.
TEST_F(Visionneuse, RefinedPictureIsTheLanczosResampleOfTheBitmap) {
    VISTAREL_REQUIRE_TOOL("convert");
    vue->setFichierImage(Photo("fine.png", "1700x1100"));
    Montrer();
    vue->ImgView->AffinerMaintenant();
    ASSERT_TRUE(vue->ImgView->AffinageFait());
    const QImage &affinee = vue->ImgView->ImageAffinee();
    const QImage attendu = vistarel::bitmap32::Reechantillonner(
        vue->ImgView->Bitmap(), affinee.size(), vistarel::bitmap32::Noyau::Lanczos3);
    EXPECT_EQ(MaxChannelDifference(affinee, attendu), 0);
    EXPECT_LT(affinee.width(), 1700);
}

// The rows cover the cases that decide on a button: a complete entry, a path that does not exist,
// an empty name, and entries without the fourth column. Six rows are given, while buttons 0 to 3
// are examined.
TEST_F(Visionneuse, EditorButtonsCopeWithAnyNumberOfRows) {
    QTableWidget *grille = principale->GrilleAppliTraitement;
    grille->setRowCount(6);
    const auto ligne = [grille](int r, const QString &nom, const QString &prot,
                                const QString &chemin, const QString &raw) {
        // The table takes ownership of the items passed to setItem and deletes them itself.
        grille->setItem(r, 0, new QTableWidgetItem(nom));
        grille->setItem(r, 1, new QTableWidgetItem(prot));
        grille->setItem(r, 2, new QTableWidgetItem(chemin));
        grille->setItem(r, 3, new QTableWidgetItem(raw));
    };
    ligne(0, QStringLiteral("Shell"), QStringLiteral("X"), QStringLiteral("/bin/sh"),
          QStringLiteral("X"));
    ligne(1, QStringLiteral("Absent"), QString(), QStringLiteral("/nulle/part/editeur"), QString());
    ligne(2, QString(), QString(), QStringLiteral("/bin/sh"), QString());
    for (int r = 3; r < 6; ++r)
        ligne(r, QStringLiteral("Autre"), QString(), QStringLiteral("/bin/sh"), QString());
    // A second viewer is created once the grid is filled, so that connecting it to the main window
    // sees these rows.
    TFen_Image autre;
    autre.DefinirFenetrePrincipale(principale.get());
    EXPECT_FALSE(autre.BtLogicielTraitement[0]->isHidden());
    EXPECT_EQ(autre.BtLogicielTraitement[0]->property("tag").toInt(), 1);
    EXPECT_EQ(autre.BtLogicielTraitement[0]->toolTip(), QStringLiteral("Shell"));
    // Row 0 has an X in its fourth column and its second button gets tag 11; row 3 has none there
    // and its tag stays 0.
    EXPECT_EQ(autre.BtLogicielTraitementR[0]->property("tag").toInt(), 11);
    EXPECT_TRUE(autre.BtLogicielTraitement[1]->isHidden());
    EXPECT_TRUE(autre.BtLogicielTraitement[2]->isHidden());
    EXPECT_FALSE(autre.BtLogicielTraitement[3]->isHidden());
    EXPECT_EQ(autre.BtLogicielTraitementR[3]->property("tag").toInt(), 0);
}

// Follows the placement through the whole trip: closing the window stores it, the settings write
// it to disk, and a new window takes it up when connected to the main one.
TEST_F(Visionneuse, PlacementIsStoredUnderItsOwnSectionOfTheSettings) {
    Montrer();
    vue->setGeometry(40, 50, 1010, 720);
    vue->close();
    EXPECT_FALSE(vue->isVisible());
    const auto placement = principale->StockageIni().readPlacement(QStringLiteral("Fen_Image\\"));
    ASSERT_TRUE(placement.has_value());
    EXPECT_EQ(placement->geometry.size(), QSize(1010, 720));
    // The previous read goes through the settings object; the file on disk can only be searched
    // once pending values have been flushed. The trailing backslash of the key becomes the
    // bracketed section name.
    principale->StockageIni().flush();
    EXPECT_NE(ReadFileText(home.path() / "VistarelV6.ini").find("[Fen_Image]"), std::string::npos);
    TFen_Image autre;
    autre.DefinirFenetrePrincipale(principale.get());
    EXPECT_EQ(autre.geometry().size(), QSize(1010, 720));
}

// VisuImageActive is global state that follows the window: true once shown, and false again after
// Escape hides it.
TEST_F(Visionneuse, EscapeHidesTheWindowWhenNoSlideshowRuns) {
    Montrer();
    ASSERT_TRUE(VisuImageActive);
    QTest::keyClick(vue.get(), Qt::Key_Escape);
    EXPECT_FALSE(vue->isVisible());
    EXPECT_FALSE(VisuImageActive);
}

// One landscape and one portrait picture make the two comparison layouts clearly different. The
// state checks run between the captures, while the image files themselves are only written.
TEST_F(Visionneuse, ScreenshotsOfTheViewerAndTheComparison) {
    VISTAREL_REQUIRE_TOOL("convert");
    const QString premiere = Photo("premiere.jpg", "1500x1000", false, "plasma:fractal");
    const QString seconde = Photo("seconde.jpg", "1000x1500", false, "plasma:fractal");
    Montrer();
    vue->setFichierImage(premiere);
    vue->ImgView->AffinerMaintenant();
    vue->grab().save(DossierCaptures() + QStringLiteral("/visionneuse.png"));
    // Memorising has to come before the second load: it keeps the first photo for ImgView1 while
    // ImgView moves on to the next.
    vue->Memoriser(1);
    EXPECT_EQ(vue->FichierMemorise, premiere);
    EXPECT_FALSE(vue->ImgView1->isHidden());
    EXPECT_EQ(vue->Type2Images, CoteACote);
    vue->setFichierImage(seconde);
    EXPECT_TRUE(vue->windowTitle().startsWith(premiere + QStringLiteral(" | ") + seconde));
    // The comparison layout must have reached both views before they are refined, because the
    // refined picture is made for the view's current size.
    QApplication::processEvents();
    vue->ImgView->AffinerMaintenant();
    vue->ImgView1->AffinerMaintenant();
    vue->grab().save(DossierCaptures() + QStringLiteral("/comparaison_cote_a_cote.png"));
    vue->Memoriser(2);
    EXPECT_EQ(vue->Type2Images, Superposes);
    QApplication::processEvents();
    // Switching from side by side to superposed changes the space available, so the fit is
    // computed again before refining and capturing.
    vue->Ajuster();
    vue->ImgView->AffinerMaintenant();
    vue->ImgView1->AffinerMaintenant();
    vue->grab().save(DossierCaptures() + QStringLiteral("/comparaison_superposee.png"));
    vue->CacherImageMemorisee();
    EXPECT_TRUE(vue->ImgView1->isHidden());
    // Leaving the comparison drops the memorised path together with the separator, leaving the
    // second photo's path alone.
    EXPECT_EQ(vue->windowTitle(), seconde);
}

} // namespace
