// The viewer paging through the real main window: opened by a double click on a thumbnail,
// stepping over the page edges and a video to the folder's end, the step debounce, marking,
// and stepping through the marked list.
#include "browser/main_window/horloge.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/remplissage_page.h"
#include "platform/jpeg.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tools/viewer/fen_image.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vistarel::test::fenetre;

namespace {

// Enough files for more than two pages at the thumbnail size written to the settings, which SetUp
// verifies through NbPages.
constexpr int kNbFichiers = 25;
constexpr int kVideo = 9; // index of the video among the files

class VisionneusePages : public FenetrePrincipale {
protected:
    void SetUp() override {
        FenetrePrincipale::SetUp();
        for (int i = 0; i < kNbFichiers; ++i) {
            // The zero padding makes name order equal to index order: f_09.mov sorts between
            // f_08.jpg and f_10.jpg. The tests depend on this when they compare positions in
            // fichiers with positions in FileList.
            const std::string nom = "f_" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                                    (i == kVideo ? ".mov" : ".jpg");
            const fs::path chemin = photos.path() / nom;
            if (i == kVideo) {
                // Plain text under a video extension: the file is listed in the folder like the
                // others, but the viewer has to pass over it.
                WriteFileText(chemin, "pas une vraie vidéo");
            } else {
                QImage image(96, 64, QImage::Format_RGB32);
                // Red runs from 0 to 24 x 9 = 216, inside the valid range, and gives each photo
                // its own colour.
                image.fill(QColor(i * 9, 100, 150));
                ASSERT_TRUE(vistarel::jpeg::EncodeToFile(image, 90, Q(chemin)));
            }
            fichiers << Q(chemin);
        }
        // Written before Ouvrir() so that the setting is in place when the main window is created.
        WriteFileText(Ini(), "[Fen_VisuApercus]\r\nTailleVignettes_ItemIndex=5\r\n");
        Ouvrir();
        horloge = std::make_shared<HorlogeManuelle>();
        fenetre->resize(1100, 760);
        fenetre->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
        Attendre();
        // The page fills while events are processed, so Attendre() has to follow before the cells
        // or the file list are used.
        ASSERT_TRUE(fenetre->TrouveFichier(Q(photos.path()), false));
        Attendre();
        // The video is part of the list. From here on, an index in fichiers is also an index in
        // FileList.
        ASSERT_EQ(fenetre->FileList, fichiers);
        ASSERT_GT(fenetre->NbPages, 2);
        visionneuse = std::make_unique<TFen_Image>();
        visionneuse->DefinirFenetrePrincipale(fenetre.get());
        // The viewer and the fixture share this clock, so a test moves time by changing maintenant
        // and does not sleep.
        visionneuse->DefinirHorloge(horloge);
        // The viewer is the context object, so the connection disappears with it, although the
        // main window lives longer. The double click on a thumbnail reaches the viewer by this
        // path.
        QObject::connect(fenetre.get(), &TFen_VisuApercus::DemandeAffichageApercu,
                         visionneuse.get(),
                         [this](TApercuImage *a) { visionneuse->setObjetApercuDeclencheur(a); });
    }
    void TearDown() override {
        // The viewer points to the main window and must go before the base class tears that window
        // down.
        visionneuse.reset();
        FenetrePrincipale::TearDown();
    }

    void Attendre() {
        // Processes events until the page filling is over. The extra pass afterwards delivers what
        // the end of the filling may have queued.
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !fenetre->RemplissagePage->EnCours(); }, 30000));
        QCoreApplication::processEvents();
    }

    // One step a second, past the debounce.
    void Pas(int sens) {
        // The clock moves before the step: the viewer ignores a step that comes less than 800 ms
        // after the last accepted one. The wait then lets a page change finish before anything is
        // read.
        horloge->maintenant += 1000;
        visionneuse->PrecedentSuivant(sens);
        Attendre();
    }

    TempDir photos;
    QStringList fichiers;
    std::shared_ptr<HorlogeManuelle> horloge;
    std::unique_ptr<TFen_Image> visionneuse;
};

TEST_F(VisionneusePages, OpensFromAThumbnailAndStepsThroughEveryPhotoOfTheFolder) {
    TApercuImage *premier = fenetre->ListeDesAppercus.at(0);
    QTest::mouseDClick(premier, Qt::LeftButton);
    ASSERT_EQ(visionneuse->FichierImage(), fichiers.at(0));
    EXPECT_FALSE(visionneuse->Bt_Precedent->isEnabled());
    EXPECT_TRUE(visionneuse->Bt_Suivant->isEnabled());
    EXPECT_EQ(visionneuse->Bt_Marquer->text(), QStringLiteral("Marquer"));

    QStringList vus{visionneuse->FichierImage()};
    // The 24 photos need 23 steps. The limit of 28 only keeps the test from looping forever if the
    // button never becomes disabled.
    for (int i = 0; i < kNbFichiers + 3 && visionneuse->Bt_Suivant->isEnabled(); ++i) {
        Pas(1);
        // A name is added only when it changes, so a step that stays on the same photo leaves no
        // duplicate in the list.
        if (vus.last() != visionneuse->FichierImage())
            vus << visionneuse->FichierImage();
        // The cell shown is the main window's cell of that file.
        EXPECT_EQ(fenetre->FileList.value(fenetre->Pointeur + visionneuse->IndexCase()),
                  visionneuse->FichierImage());
    }
    QStringList photosSeules = fichiers;
    photosSeules.removeAt(kVideo);
    // Checks order as well as completeness: a photo skipped at a page edge, or the video shown at
    // index 9, would make the lists differ.
    EXPECT_EQ(vus, photosSeules);
    // Pages are numbered from 1, so the last one equals NbPages.
    EXPECT_EQ(fenetre->PagesBar->value(), fenetre->NbPages);
    EXPECT_FALSE(visionneuse->Bt_Suivant->isEnabled());

    // And back to the first photo of the first page, where "Précédent" ends.
    for (int i = 0; i < kNbFichiers + 3 && visionneuse->Bt_Precedent->isEnabled(); ++i)
        Pas(-1);
    EXPECT_EQ(visionneuse->FichierImage(), fichiers.at(0));
    EXPECT_EQ(fenetre->PagesBar->value(), 1);
}

TEST_F(VisionneusePages, TwoStepsWithin800MsMoveByOnePhoto) {
    visionneuse->setObjetApercuDeclencheur(fenetre->ListeDesAppercus.at(0));
    horloge->maintenant += 1000;
    visionneuse->Bt_Suivant->click();
    // 799 ms after the accepted step the click is dropped, and photo 1 stays.
    horloge->maintenant += 799;
    visionneuse->Bt_Suivant->click();
    EXPECT_EQ(visionneuse->FichierImage(), fichiers.at(1));
    // Now exactly 800 ms have passed since the accepted step, and the click counts: the limit is
    // inclusive. The dropped click did not restart the delay, otherwise only 1 ms would have
    // elapsed and photo 2 would not appear.
    horloge->maintenant += 1;
    visionneuse->Bt_Suivant->click();
    EXPECT_EQ(visionneuse->FichierImage(), fichiers.at(2));
}

TEST_F(VisionneusePages, MarkingAndSteppingThroughTheMarkedList) {
    visionneuse->setObjetApercuDeclencheur(fenetre->ListeDesAppercus.at(0));
    // The space key does the work of the mark button, and the list, the thumbnail and the button's
    // text must all follow.
    QTest::keyClick(visionneuse.get(), Qt::Key_Space);
    EXPECT_TRUE(fenetre->ListeMarques->Contient(fichiers.at(0)));
    EXPECT_TRUE(fenetre->ListeDesAppercus.at(0)->PhotoMarquee());
    EXPECT_EQ(visionneuse->Bt_Marquer->text(), QStringLiteral("Démarquer"));
    EXPECT_FALSE(visionneuse->NaviguerDansSelection->isHidden());
    // Two more marked photos far apart in the folder.
    fenetre->ListeMarques->Ajouter(fichiers.at(12));
    // The marked list is now 0, 12, 22. With selection stepping on, one step goes from 0 to 12,
    // not to 1.
    fenetre->ListeMarques->Ajouter(fichiers.at(22));
    visionneuse->NaviguerDansSelection->setChecked(true);

    Pas(-1); // before the first entry: nothing
    EXPECT_EQ(visionneuse->FichierImage(), fichiers.at(0));
    Pas(1);
    EXPECT_EQ(visionneuse->FichierImage(), fichiers.at(12));
    Pas(1);
    EXPECT_EQ(visionneuse->FichierImage(), fichiers.at(22));
    // The main window shows the page of the photo.
    EXPECT_EQ(fenetre->CadreDuFichier(fichiers.at(22))->FichierImage(), fichiers.at(22));
    Pas(1); // past the last entry: nothing
    EXPECT_EQ(visionneuse->FichierImage(), fichiers.at(22));
    Pas(-1);
    EXPECT_EQ(visionneuse->FichierImage(), fichiers.at(12));

    // Unmarking from the viewer.
    visionneuse->Bt_Marquer->click();
    EXPECT_FALSE(fenetre->ListeMarques->Contient(fichiers.at(12)));
    EXPECT_EQ(visionneuse->Bt_Marquer->text(), QStringLiteral("Marquer"));
    // Photos 0 and 22 are still marked, yet the box is hidden: it depends on the mark of the photo
    // shown, not on the list being empty.
    EXPECT_TRUE(visionneuse->NaviguerDansSelection->isHidden());
}

TEST_F(VisionneusePages, SlideshowStepsOnEachTickAndPauses) {
    fenetre->DureeDioparama->setValue(3);
    visionneuse->show();
    visionneuse->setObjetApercuDeclencheur(fenetre->ListeDesAppercus.at(0));
    visionneuse->DemarrerDiaporama();
    // The setting is in seconds and the timer in milliseconds: 3 becomes 3000.
    EXPECT_EQ(visionneuse->Timer1->interval(), 3000);
    EXPECT_TRUE(visionneuse->Timer1->isActive());
    EXPECT_FALSE(visionneuse->Bt_DiapoAvant->isEnabled());
    // The tick is called by hand, so the test need not wait three seconds. The manual clock still
    // has to advance, or the debounce could refuse the step.
    horloge->maintenant += 3000;
    visionneuse->Timer1Timer();
    EXPECT_EQ(visionneuse->FichierImage(), fichiers.at(1));
    // The step armed the timer again.
    EXPECT_TRUE(visionneuse->Timer1->isActive());
    visionneuse->Bt_DiapoPause->click();
    EXPECT_FALSE(visionneuse->Timer1->isActive());
    // Stepping by hand is possible only during a pause; while the show runs, the forward button is
    // disabled, as checked above.
    EXPECT_TRUE(visionneuse->Bt_DiapoAvant->isEnabled());
    EXPECT_TRUE(visionneuse->Bt_DiapoArriere->isEnabled());
    horloge->maintenant += 1000;
    visionneuse->Bt_DiapoAvant->click();
    EXPECT_EQ(visionneuse->FichierImage(), fichiers.at(2));
    // A manual step leaves the pause in force, unlike a step made by a tick, which starts the
    // timer again.
    EXPECT_FALSE(visionneuse->Timer1->isActive());
    visionneuse->Bt_DiapoMarche->click();
    EXPECT_TRUE(visionneuse->Timer1->isActive());
    // During a slideshow, Escape ends the show and leaves the viewer open.
    QTest::keyClick(visionneuse.get(), Qt::Key_Escape);
    EXPECT_FALSE(visionneuse->DiaporamaEnCours);
    EXPECT_TRUE(visionneuse->isVisible());
}

TEST_F(VisionneusePages, SlideshowEndsWhenTheNextCellIsEmpty) {
    fenetre->DureeDioparama->setValue(1);
    // The last photo of the folder: no next cell holds a file.
    ASSERT_TRUE(fenetre->TrouveFichier(fichiers.last(), false));
    Attendre();
    // Looked up once the filling is over, when the cell of the last file is in place on its page.
    TApercuImage *dernier = fenetre->CadreDuFichier(fichiers.last());
    ASSERT_NE(dernier, nullptr);
    visionneuse->show();
    visionneuse->setObjetApercuDeclencheur(dernier);
    EXPECT_FALSE(visionneuse->Bt_Suivant->isEnabled());
    // The show may start on the last photo even though there is no next one. The end is noticed at
    // the first tick, which finds nothing to step to.
    visionneuse->DemarrerDiaporama();
    EXPECT_TRUE(visionneuse->DiaporamaEnCours);
    EXPECT_TRUE(visionneuse->Panel1->isHidden());
    visionneuse->Timer1Timer();
    // Ending this way restores the normal window: the panel hidden at the start returns and the
    // slideshow palette goes.
    EXPECT_FALSE(visionneuse->DiaporamaEnCours);
    EXPECT_FALSE(visionneuse->Panel1->isHidden());
    EXPECT_TRUE(visionneuse->PaletteDiaporama->isHidden());
}

} // namespace
