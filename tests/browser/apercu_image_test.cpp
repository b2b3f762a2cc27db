// The thumbnail cell: its controls and sizes, the mark through its events, what a reload
// keeps or clears, the context menu's state, dragging out, and a page of cells drawn to PNG
// files for people to look at.
#include "browser/thumbnails/apercu_image.h"

#include "app/utilitaires.h"
#include "browser/marking/source_glisser_fichiers.h"
#include "browser/thumbnails/vue_apercu.h"
#include "tests/browser/apercu_fixtures.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace vistarel::test::apercu;

class ApercuImage : public ::testing::Test {
protected:
    // Runs once for the whole suite. The result is not looked at here: the tests that need the
    // files ask for the tools themselves with EXIGER_OUTILS.
    static void SetUpTestSuite() { PreparerFixtures(); }
    // These are globals that some tests change, the connection and the GPS copy among them, so
    // they are put back before each test and the order of the tests does not matter.
    void SetUp() override {
        ExtensionsPhotos = Options().ExtensionsPhotos;
        PCConnecteInternet = true;
        GPSCopieDisponible = false;
    }
    void TearDown() override { ExtensionsPhotos.clear(); }
};

// The colours of the name panel are how a cell shows its mark, so the tests read them from its
// palette.
QColor FondNom(const TApercuImage &c) {
    return c._PanelNomFichier->palette().color(QPalette::Window);
}
QColor TexteNom(const TApercuImage &c) {
    return c._PanelNomFichier->palette().color(QPalette::WindowText);
}

TEST_F(ApercuImage, ControlsCaptionsAndMenuAtCreation) {
    TApercuImage c;
    // Looked up as QObject because the list mixes widgets, a menu and a drag source, and by object
    // name because other code may search for them that way.
    for (const char *nom : {"Image", "_PanelNomFichier", "MarqueurRecherche", "Bt_RAW", "Bt_GPS",
                            "PopupMenu2", "DropFileSource1"})
        EXPECT_NE(c.findChild<QObject *>(QString::fromLatin1(nom)), nullptr) << nom;
    // A placeholder stands in the name panel until a file is given.
    EXPECT_EQ(c.NomAffiche(), QStringLiteral("123456789012345.jpg"));
    EXPECT_EQ(c.Bt_RAW->text(), QStringLiteral("RAW"));
    EXPECT_EQ(c.Bt_GPS->text(), QStringLiteral("GPS"));
    EXPECT_EQ(c.Bt_GPS->toolTip(), QStringLiteral("Si GPS est barré, il y a des données GPS mais "
                                                  "votre PC n'est connecté à Internet."));
    // The cell is never shown in this test, so isVisible would be false for all its children;
    // isHidden tells what the cell itself decided.
    EXPECT_TRUE(c.Bt_RAW->isHidden());
    EXPECT_TRUE(c.Bt_GPS->isHidden());
    EXPECT_FALSE(c.MarqueurRecherche->isHidden());
    // The save dialog comes at the first save: a page of cells each holding one would use up
    // the folder watches the user has.
    EXPECT_EQ(c.findChild<QFileDialog *>(), nullptr);
    // The first call creates the dialog as a child of the cell, which is why findChild sees it
    // afterwards and not before; the second call below must return the same one.
    QFileDialog *enregistrer = c.DialogueEnregistrer();
    EXPECT_EQ(c.findChild<QFileDialog *>(QStringLiteral("SavePictureDialog1")), enregistrer);
    EXPECT_EQ(enregistrer->windowTitle(), QStringLiteral("Enregistrer la photo"));
    EXPECT_EQ(enregistrer->defaultSuffix(), QStringLiteral("jpg"));
    EXPECT_EQ(c.DialogueEnregistrer(), enregistrer);
    EXPECT_EQ(c.TailleApercu(), ApMoyen);

    // Names and texts are joined in menu order, so a moved, renamed or missing entry fails the
    // comparison. Separators are left out, and the & marks the shortcut letter.
    QStringList menu;
    for (const QAction *a : c.PopupMenu2->actions())
        if (!a->isSeparator())
            menu << a->objectName() + QLatin1Char('=') + a->text();
    const QStringList attendu = {
        QStringLiteral("Ouvrirlimage2=&Ouvrir l'image"),
        QStringLiteral("Slectionnercefichierettouslessuivantsdurpertoire1=Sélectionner ce fichier "
                       "et tous les suivants du répertoire"),
        QStringLiteral("ExtraireUnepPhotodelaVideo=Extraire une photo de la vidéo"),
        QStringLiteral("CopierlesdonnesGPSdelaphoto1=Copier les données GPS de la photo"),
        QStringLiteral("CollerlesdonnesGPSdelaphoto1=Coller les données GPS de la photo"),
        QStringLiteral("SupprimerlesdonnesGPSdelaphoto1=Supprimer les données GPS de la photo"),
        QStringLiteral("N1=Renommer ce fichier..."),
        QStringLiteral("Enregistrersous2=Enregistrer sous..."),
        QStringLiteral("Supprimercefichier1=&Supprimer ce fichier"),
        QStringLiteral("Rotationde90droite1=Rotation de 90° à droite"),
        QStringLiteral("Rotationde90gauche1=Rotation de 90° à &gauche"),
        QStringLiteral("Copierlesdonnesdecettephotospourfaireunerechercheavance2=&Copier les "
                       "données de cette photo pour faire une recherche avancée"),
    };
    EXPECT_EQ(menu, attendu);
    EXPECT_FALSE(c.Rotationde90droite1->isEnabled());
    // The turns rewrite the file, so they stay disabled until the cell is told that updating is
    // possible.
    c.setExifsMAJPossible(true);
    EXPECT_TRUE(c.Rotationde90gauche1->isEnabled());
    // The angle travels in the action's data and is counted clockwise, so a left turn is 270 and
    // not -90.
    EXPECT_EQ(c.Rotationde90droite1->data().toInt(), 90);
    EXPECT_EQ(c.Rotationde90gauche1->data().toInt(), 270);
}

TEST_F(ApercuImage, SizesOfEachSizeClass) {
    // After the size class come the cell's width, the image's height, the cell's height, the font
    // size, the buttons' width and height, the left edge of each button and their common top edge.
    struct Cas {
        TTailleApercu taille;
        int largeur, apercu, hauteur, police, bl, bh, raw, gps, haut;
    };
    // The GPS button keeps the same margin on the right as the RAW button on the left: for
    // ApMoyen, 122 - 30 - 3 = 89. The name panel has the rest of the height, 152 - 120 = 32, or 28
    // in the smallest size.
    const Cas table[] = {
        {ApTresPetit, 62, 60, 88, 6, 20, 15, 1, 41, 1},
        {ApPetit, 82, 80, 112, 7, 25, 18, 1, 56, 1},
        {ApMoyen, 122, 120, 152, 8, 30, 18, 3, 89, 3},
        {ApGrand, 162, 160, 192, 8, 30, 18, 3, 129, 3},
        {ApTresGrand, 202, 200, 232, 8, 30, 18, 3, 169, 3},
        {ApSuperGrand, 232, 230, 262, 10, 30, 18, 3, 199, 3},
    };
    TApercuImage c;
    int changements = 0;
    c.OnChangeTailleApercu = [&](TApercuImage *) { ++changements; };
    for (const Cas &t : table) {
        c.setTailleApercu(t.taille);
        EXPECT_EQ(c.size(), QSize(t.largeur, t.hauteur)) << t.taille;
        // The image covers the full width of the cell, 2 more than its height, and starts at the
        // top left corner.
        EXPECT_EQ(c.Image->geometry(), QRect(0, 0, t.largeur, t.apercu)) << t.taille;
        EXPECT_EQ(c._PanelNomFichier->font().pointSize(), t.police);
        EXPECT_EQ(c.Bt_RAW->geometry(), QRect(t.raw, t.haut, t.bl, t.bh)) << t.taille;
        EXPECT_EQ(c.Bt_GPS->geometry(), QRect(t.gps, t.haut, t.bl, t.bh)) << t.taille;
        // The button text is one point smaller than the name, for instance 7 when the name has 8.
        EXPECT_EQ(c.Bt_GPS->font().pointSize(), t.police - 1);
    }
    // One call per row. A new cell is ApMoyen and the table starts with ApTresPetit, so even the
    // first row is a real change.
    EXPECT_EQ(changements, 6);
}

TEST_F(ApercuImage, MarkAskedToldAndToggledThroughTheEvents) {
    EXIGER_OUTILS();
    TApercuImage c;
    QStringList journal;
    bool marqueeAilleurs = true;
    // The handler answers through the reference m; the journal records who was called and in which
    // order, and is compared at the end.
    c.OnCallBackMarquage = [&](TApercuImage *, const QString &f, bool &m) {
        journal << QStringLiteral("question ") + QFileInfo(f).fileName();
        m = marqueeAilleurs;
    };
    // For a toggle the owner of the marks decides: the cell hands over the present state and takes
    // what comes back in m.
    c.OnBasculeMarquage = [&](TApercuImage *, const QString &, bool &m) {
        journal << QStringLiteral("bascule");
        m = !m;
    };
    c.OnMarqueGroupe = [&](TApercuImage *) { journal << QStringLiteral("groupe"); };
    c.OnAssigneMarquage = [&](TApercuImage *, const QString &, bool m) {
        journal << QStringLiteral("assigne ") + QString::number(m);
    };
    // Giving a file asks the question once. The answer is true, so the name turns yellow on blue
    // without any click.
    c.setFichierImage(Ext("sans_exif.jpg"));
    EXPECT_TRUE(c.PhotoMarquee());
    EXPECT_EQ(FondNom(c), QColor(Qt::blue));
    EXPECT_EQ(TexteNom(c), QColor(Qt::yellow));
    EXPECT_EQ(c._PanelNomFichier->text(), QStringLiteral("sans_exif.jpg"));
    EXPECT_TRUE(c.MarqueurRecherche->isHidden());

    // A press on the name goes through OnBasculeMarquage, which turns the mark from true to false
    // and brings back the unmarked colours.
    QTest::mousePress(c._PanelNomFichier, Qt::LeftButton);
    EXPECT_FALSE(c.PhotoMarquee());
    EXPECT_EQ(FondNom(c), QColor(0x70, 0x70, 0x70));
    EXPECT_EQ(TexteNom(c), QColor(Qt::white));
    // With Shift the group event is told as well, and the journal has it before the second toggle.
    QTest::mousePress(c._PanelNomFichier, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(c.PhotoMarquee());

    c.setPhotoMarquee(true); // unchanged: nothing told
    // A mark set from code is reported to OnAssigneMarquage and not as a toggle. The value false
    // is written as 0, hence "assigne 0".
    c.setPhotoMarquee(false);
    EXPECT_EQ(journal, (QStringList{QStringLiteral("question sans_exif.jpg"),
                                    QStringLiteral("bascule"), QStringLiteral("groupe"),
                                    QStringLiteral("bascule"), QStringLiteral("assigne 0")}));
}

TEST_F(ApercuImage, SamePathOnlyAsksTheMarkAgain) {
    EXIGER_OUTILS();
    vistarel::test::TempDir d;
    // A copy, since the test deletes the file and the fixtures are shared.
    std::filesystem::copy_file(Fixtures::Get() / "exif_vignette.jpg", d / "p.jpg");
    TApercuImage c;
    int questions = 0;
    c.OnCallBackMarquage = [&](TApercuImage *, const QString &, bool &m) {
        ++questions;
        // False the first time and true the second, so a marked cell at the end proves that the
        // new answer was used.
        m = questions == 2;
    };
    c.setFichierImage(Q(d / "p.jpg"));
    EXPECT_EQ(c.Largeur(), 1600);
    std::filesystem::remove(d / "p.jpg");
    c.setFichierImage(Q(d / "p.jpg")); // gone, but the same path: nothing reloads
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(c.PhotoMarquee());
    // The width of the first load is still there although the file is gone, so nothing was read
    // again.
    EXPECT_EQ(c.Largeur(), 1600);
    EXPECT_EQ(c.FichierImage(), Q(d / "p.jpg"));

    // A different path does cause a load. As it finds nothing, the path, picture, tooltip and
    // sizes are all emptied, and the cell does not go on showing the earlier photo.
    c.setFichierImage(Q(d / "autre.jpg")); // a file that does not exist empties the cell
    EXPECT_TRUE(c.FichierImage().isEmpty());
    EXPECT_TRUE(c.Image->image().isNull());
    EXPECT_TRUE(c.toolTip().isEmpty());
    EXPECT_EQ(c.Largeur(), 0);
}

TEST_F(ApercuImage, VideoAfterAPhotoKeepsNothingOfThePhoto) {
    EXIGER_OUTILS();
    TApercuImage c;
    // Several RAW extensions are passed as one text, one per line.
    c.setExtensionRaw(QStringLiteral("RW2\nCR2\n"));
    // Set before the load: the photo has a position, so the GPS button appears, but struck out
    // because there is no connection.
    PCConnecteInternet = false;
    c.setFichierImage(Ext("exif_vignette.jpg"));
    EXPECT_FALSE(c.Bt_GPS->isHidden());
    EXPECT_TRUE(c.Bt_GPS->font().strikeOut());
    EXPECT_FALSE(c.ExifData().GPSLatitude().MissingOrInvalid());
    EXPECT_EQ(c.Appareil(), QStringLiteral("TestCam"));
    EXPECT_EQ(c.toolTip().section(QLatin1Char('\n'), 0, 0), QStringLiteral("exif_vignette.jpg"));

    // The press of the right button brings the menu entries up to date, so their state is read
    // after it.
    QTest::mousePress(c.Image, Qt::RightButton);
    EXPECT_TRUE(c.CopierlesdonnesGPSdelaphoto1->isEnabled());
    // Nothing has been copied yet, so there is nothing to paste.
    EXPECT_FALSE(c.CollerlesdonnesGPSdelaphoto1->isEnabled());
    EXPECT_FALSE(c.ExtraireUnepPhotodelaVideo->isEnabled());

    // The same cell is used again, as when a page is turned. Any value of the photo not cleared
    // here would be shown as belonging to the video.
    c.setFichierImage(Ext("clip.mp4"));
    EXPECT_TRUE(c.CestUneVideo());
    EXPECT_TRUE(c.ExifData().Empty());
    EXPECT_TRUE(c.ExifData().GPSLatitude().MissingOrInvalid());
    EXPECT_TRUE(c.Bt_GPS->isHidden());
    EXPECT_TRUE(c.Appareil().isEmpty());
    EXPECT_TRUE(c.Latitude().isEmpty());
    // Pasting depends on a copy being available and not on the file having a position, so it
    // becomes possible here while copying and removing do not.
    GPSCopieDisponible = true;
    QTest::mousePress(c.Image, Qt::RightButton);
    EXPECT_FALSE(c.CopierlesdonnesGPSdelaphoto1->isEnabled());
    EXPECT_FALSE(c.SupprimerlesdonnesGPSdelaphoto1->isEnabled());
    EXPECT_TRUE(c.CollerlesdonnesGPSdelaphoto1->isEnabled());
    EXPECT_TRUE(c.ExtraireUnepPhotodelaVideo->isEnabled());
}

TEST_F(ApercuImage, RawButtonAsksForTheCompanion) {
    EXIGER_OUTILS();
    vistarel::test::TempDir d;
    std::filesystem::copy_file(Fixtures::Get() / "sans_exif.jpg", d / "p.jpg");
    // The extension on disk is Cr2 while the cell is told CR2: the search must ignore case and
    // still give back the real name, which matters on a file system that tells them apart.
    vistarel::test::WriteFileText(d / "p.Cr2", "raw");
    TApercuImage c;
    c.setExtensionRaw(QStringLiteral("CR2"));
    QString demande;
    c.OnDemandeTraiteRaW = [&](TApercuImage *, const QString &f) { demande = f; };
    c.setFichierImage(Q(d / "p.jpg"));
    EXPECT_TRUE(c.RAWExiste());
    // An assertion that stops the test, since the click below needs the button.
    ASSERT_FALSE(c.Bt_RAW->isHidden());
    QTest::mouseClick(c.Bt_RAW, Qt::LeftButton);
    EXPECT_EQ(demande, Q(d / "p.Cr2"));
    // The first line of the tooltip mentions the companion after the file's name.
    EXPECT_TRUE(c.toolTip().startsWith(QStringLiteral("p.jpg + image RAW associée\n")));

    // The print look takes away the button and uses black on white, though the companion is still
    // known.
    c.setVisuelImpression(true);
    EXPECT_TRUE(c.Bt_RAW->isHidden());
    EXPECT_EQ(c.Image->couleurFond(), QColor(Qt::white));
    EXPECT_EQ(TexteNom(c), QColor(Qt::black));
    // Going back needs no new load: the RAW button returns because the companion was not
    // forgotten, and the screen colours return with it.
    c.setVisuelImpression(false);
    EXPECT_FALSE(c.Bt_RAW->isHidden());
    EXPECT_EQ(c.Image->couleurFond(), QColor(0x50, 0x50, 0x50));
    EXPECT_EQ(TexteNom(c), QColor(Qt::white));
}

TEST_F(ApercuImage, LoadedOnThePoolOrByTheCaller) {
    EXIGER_OUTILS();
    TApercuImage asynchrone;
    // Chosen before the file is given, as it decides where that load runs.
    asynchrone.ChargementAsynchrone = true;
    asynchrone.setFichierImage(Ext("exif_vignette.jpg"));
    // The path is known at once, while the picture comes later through the event loop.
    EXPECT_EQ(asynchrone.FichierImage(), Ext("exif_vignette.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asynchrone.Image->image().isNull(); }, 30000));
    EXPECT_EQ(asynchrone.Largeur(), 1600);

    // A later file wins over a load still running for an earlier one.
    asynchrone.setFichierImage(Ext("image.png"));
    // No events are handled between the two calls, so the result for image.png cannot arrive
    // before the second request is made. It has to be dropped whenever it comes.
    asynchrone.setFichierImage(Ext("sans_exif.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asynchrone.Image->image().isNull(); }, 30000));
    // Leaves time for a late result of the first load to arrive and spoil the cell, which the
    // checks below would show as a width of 400 in place of 1600.
    QTest::qWait(50);
    EXPECT_EQ(asynchrone.Largeur(), 1600);
    EXPECT_TRUE(asynchrone.toolTip().startsWith(QStringLiteral("sans_exif.jpg")));

    TApercuImage fourni;
    // The caller does the load itself, with the options of the cell that will receive it, and the
    // cell then takes the finished result.
    const TApercuCharge charge = ChargerApercu(Ext("image.png"), fourni.OptionsChargement());
    fourni.setFichierImageCharge(charge);
    EXPECT_EQ(fourni.FichierImage(), Ext("image.png"));
    EXPECT_EQ(fourni.Largeur(), 400);
    EXPECT_EQ(fourni.toolTip(), charge.Conseil);
}

TEST_F(ApercuImage, DoubleClickOpensAndDraggingHandsTheFile) {
    EXIGER_OUTILS();
    TApercuImage c;
    c.setFichierImage(Ext("sans_exif.jpg"));
    QString ouvert, glisse;
    c.OnDemandeAffichage = [&](TApercuImage *, const QString &f) { ouvert = f; };
    // With a handler set, the test can see which file is handed to the drag.
    c.onDrag = [&](TApercuImage *, const QString &f) { glisse = f; };
    QTest::mouseDClick(c.Image, Qt::LeftButton);
    EXPECT_EQ(ouvert, Ext("sans_exif.jpg"));
    c.Ouvrirlimage2->trigger();

    // The press fixes the starting point. The move to (40, 40) is 30 pixels away in both
    // directions, well over Qt's usual drag distance.
    QTest::mousePress(c.Image, Qt::LeftButton, {}, QPoint(10, 10));
    // Built by hand so that it says the left button is held: a move names no button of its own,
    // and the held ones go in the next argument.
    QMouseEvent deplacement(QEvent::MouseMove, QPointF(40, 40),
                            c.Image->mapToGlobal(QPointF(40, 40)), Qt::NoButton, Qt::LeftButton,
                            Qt::NoModifier);
    // sendEvent delivers on the spot, so glisse can be checked on the next line.
    QApplication::sendEvent(c.Image, &deplacement);
    EXPECT_EQ(glisse, Ext("sans_exif.jpg"));

    // The caller owns the returned data, hence the unique_ptr. The space in the name checks that
    // the path survives its passage through a URL; the file itself need not exist.
    std::unique_ptr<QMimeData> donnees(
        TSourceGlisserFichiers::DonneesFichiers({QStringLiteral("/photos/a b.jpg")}));
    ASSERT_EQ(donnees->urls().size(), 1);
    EXPECT_EQ(donnees->urls()[0].toLocalFile(), QStringLiteral("/photos/a b.jpg"));
}

// A page of cells as the main window lays them out, drawn to PNG files in the test's output
// folder for people to look at (nothing is compared).
TEST_F(ApercuImage, ScreenshotOfAPage) {
    EXIGER_OUTILS();
    // Lives until the end of the test, so the tool paths stay valid for all the cells; both tools
    // are asked for because the page has videos and photos with metadata.
    OutilsProgramme outils(true, true);
    const std::filesystem::path sortie =
        std::filesystem::path(VISTAREL_BUILD_DIR) / "test-output" / "browser";
    std::filesystem::create_directories(sortie);
    // The program's own pictures, as its start-up renders them.
    const auto icone = [](const QString &nom) {
        QSvgRenderer rendu(QStringLiteral(":/") + nom);
        QImage image(rendu.defaultSize(), QImage::Format_ARGB32_Premultiplied);
        // The image starts with undefined pixels, and the drawing may leave parts uncovered.
        image.fill(Qt::transparent);
        QPainter peintre(&image);
        rendu.render(&peintre);
        return image;
    };
    // These globals are set before any cell loads a file, so that the films and the photos without
    // metadata get the real icons.
    BmpIconeFilm = icone(QStringLiteral("IconeFilm"));
    BmpIconeSansExif = icone(QStringLiteral("IconeSansExif"));
    for (const TTailleApercu taille : {ApMoyen, ApSuperGrand}) {
        QWidget page;
        page.setStyleSheet(QStringLiteral("background: #3a3a3a;"));
        auto *grille = new QGridLayout(&page);
        const char *fichiers[] = {"exif_vignette.jpg", "exif_sans_vignette.jpg",
                                  "sans_exif.jpg",     "image.png",
                                  "image.tif",         "document.afphoto",
                                  "clip.mp4",          "avec_piv.mp4",
                                  "notes.txt",         "image.psd"};
        int i = 0;
        for (const char *f : fichiers) {
            // The page is the parent and deletes its cells at the end of the pass, so nothing is
            // freed by hand.
            auto *cellule = new TApercuImage(&page);
            cellule->setTailleApercu(taille);
            cellule->setApercuVideo(true);
            cellule->setUtiliserPIV(true);
            cellule->setExtensionRaw(QStringLiteral("CR2"));
            // The index is captured by value because i changes and goes out of scope while the
            // cell keeps the handler. Cells 1, 5 and 9 come out marked. The handler is set before
            // the file, as the load asks the question.
            cellule->OnCallBackMarquage = [i](TApercuImage *, const QString &, bool &m) {
                m = i % 4 == 1;
            };
            cellule->setFichierImage(Ext(f));
            // Five cells to a row: number 7 goes to row 1, column 2.
            grille->addWidget(cellule, i / 5, i % 5);
            ++i;
        }
        page.show();
        QApplication::processEvents();
        const auto fichier = sortie / (std::string("page_apercus_") +
                                       (taille == ApMoyen ? "moyen" : "super_grand") + ".png");
        // The cells load in the calling thread by default, so the pictures are already in place
        // when the page is grabbed.
        ASSERT_TRUE(page.grab().save(QString::fromStdString(fichier.string()), "PNG"));
        EXPECT_TRUE(std::filesystem::file_size(fichier) > 0);
    }
    // Emptied again so that later tests in the same process do not find these icons.
    BmpIconeFilm = QImage();
    BmpIconeSansExif = QImage();
}

} // namespace
