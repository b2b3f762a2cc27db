// The thumbnail frame's menu actions as a user starts them: the turn runs off the window and
// refreshes the frame, the rename goes through its window and the main window's lists follow;
// and pictures of the preferences page and the selection window for people to look at.
#include "browser/dialogs/fen_renommer_fichier.h"
#include "browser/marking/fen_selection_avancee.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/support/pixel_oracle.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

using namespace vistarel::test::fenetre;

// SetUp here replaces the one of FenetrePrincipale without calling it, so a test starts with
// FenetrePrincipale::SetUp() and then Ouvrir(), once RepertoireAppli already points at the test's
// home.
class ActionsVignette : public FenetrePrincipale {
protected:
    void SetUp() override {
        // The real tools: the turn needs them.
        RepertoireAppli = Q(home.path()) + QLatin1Char('/');
    }
    TempDir dossier;
};

// The thumbnail tests' program folder, with the real tools the turn needs.
class ActionsVignetteOutils : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *outil : {"jhead", "jpegtran", "convert"})
            VISTAREL_REQUIRE_TOOL(outil);
        // The folder has to be set before the two searches below, which take it as their starting
        // point; it carries its final slash.
        RepertoireAppli = Q(home.path()) + QLatin1Char('/');
        CheminJHead = TrouverOutil(RepertoireAppli, QStringLiteral("jhead"));
        CheminJpegTran = TrouverOutil(RepertoireAppli, QStringLiteral("jpegtran"));
        ExtensionsPhotos = QStringList{QStringLiteral("JPG")};
    }
    ScopedProgramHome home;
    TempDir dossier;
};

// Both sides are multiples of 16 (96 = 6 x 16, 64 = 4 x 16), so whole JPEG blocks can be moved and
// no edge has to be cut: no question comes up in this test.
TEST_F(ActionsVignetteOutils, TheTurnRunsOffTheWindowAndTheFrameShowsTheTurnedPhoto) {
    const fs::path photo = dossier / "p.jpg";
    ASSERT_EQ(vistarel::test::RunCommand(
                  {"convert", "-size", "96x64", "gradient:red-blue", photo.string()})
                  .exitCode,
              0);
    TApercuImage cadre;
    // The turn actions are disabled in a new cell, and triggering a disabled QAction does nothing.
    cadre.setExifsMAJPossible(true);
    int debut = 0, fin = 0;
    cadre.OnDebutTraitement = [&](TApercuImage *) { ++debut; };
    cadre.OnFinTraitement = [&](TApercuImage *) { ++fin; };
    cadre.setFichierImage(Q(photo));
    ASSERT_EQ(cadre.Largeur(), 96);
    // The spy is in place before the trigger, so the end of the turn cannot slip past it.
    QSignalSpy termine(&cadre, &TApercuImage::rotationTerminee);
    cadre.Rotationde90droite1->trigger();
    // The window's thread is free meanwhile: the end comes as an event.
    EXPECT_EQ(debut, 1);
    // No event loop has run since the trigger, so a turn done on the spot would already show 1
    // here.
    EXPECT_EQ(fin, 0);
    // The wait runs the event loop and returns as soon as the signal comes; 20 seconds is just the
    // limit for a slow machine.
    ASSERT_TRUE(termine.wait(20000));
    EXPECT_TRUE(termine.first().first().toBool());
    EXPECT_EQ(fin, 1);
    // A quarter turn swaps the sides, 96x64 to 64x96. The cell is not given the file again, so
    // these values prove that it reloaded by itself.
    EXPECT_EQ(cadre.Largeur(), 64);
    EXPECT_EQ(cadre.Hauteur(), 96);
    EXPECT_TRUE(fs::exists(dossier / "p.old"));
}

// A size that allows no perfect turn: the frame asks before the edges lose pixels, and turns
// only when the user agrees.
TEST_F(ActionsVignetteOutils, AnImperfectTurnIsDoneOnlyWhenTheUserAgrees) {
    const fs::path photo = dossier / "p.jpg";
    // With 1x1 sampling the JPEG blocks are 8x8. The height 75 is 9 x 8 + 3 and becomes the width
    // after the turn, so 3 columns do not fill a block and 72 remain.
    ASSERT_EQ(vistarel::test::RunCommand({"convert", "-size", "100x75", "gradient:red-blue",
                                          "-sampling-factor", "1x1", photo.string()})
                  .exitCode,
              0);
    const auto avant = vistarel::test::ReadFileBytes(photo);
    TApercuImage cadre;
    cadre.setExifsMAJPossible(true);
    cadre.setFichierImage(Q(photo));
    QString question;
    // The answer is prepared before the turn starts, because a modal question holds up the code
    // that opened it. A timer looks every 20 ms for the window and presses the wanted button from
    // inside its event loop.
    const auto repondre = [&](const char *bouton) {
        auto *minuterie = new QTimer(&cadre);
        // The timer and the button name are captured by value because the lambda runs after
        // repondre has returned; question lives in the test body and can be held by reference.
        QObject::connect(minuterie, &QTimer::timeout, [&question, minuterie, bouton] {
            QWidget *fenetre = QApplication::activeModalWidget();
            if (!fenetre || fenetre->objectName() != QLatin1String("QuestionRognage"))
                return;
            // The text is read while the window is still open, as the click below ends it.
            question = fenetre->findChild<QLabel *>(QStringLiteral("_Texte"))->text();
            // Its picture, for people to look at.
            QDir().mkpath(QStringLiteral(VISTAREL_SCREENSHOT_DIR));
            fenetre->grab().save(QStringLiteral(VISTAREL_SCREENSHOT_DIR "/question_rognage.png"));
            // The timer stops before the click so that it cannot fire again on the same window. It
            // is running its own slot here, so it is released with deleteLater and not deleted
            // directly.
            minuterie->stop();
            minuterie->deleteLater();
            fenetre->findChild<QPushButton *>(QLatin1String(bouton))->click();
        });
        minuterie->start(20);
    };
    // The refusal comes first because it must leave the file as it was. After an accepted turn the
    // photo would be 72 wide, and neither the 3 columns nor the comparison with avant would hold.
    for (const char *bouton : {"Bt2", "Bt1"}) {
        SCOPED_TRACE(bouton);
        // Emptied so that the text of the first pass cannot satisfy the check of the second.
        question.clear();
        repondre(bouton);
        QSignalSpy termine(&cadre, &TApercuImage::rotationTerminee);
        cadre.Rotationde90droite1->trigger();
        // The signal ends a refused turn as well, with false as its argument, so both passes can
        // wait for it.
        ASSERT_TRUE(termine.wait(20000));
        EXPECT_TRUE(question.contains(QStringLiteral("3 colonne(s)"))) << question.toStdString();
        const bool accepte = QLatin1String(bouton) == QLatin1String("Bt1");
        EXPECT_EQ(termine.first().first().toBool(), accepte);
        // Accepted, the width is 75 - 3 = 72; refused, the file on disk must be the same byte for
        // byte.
        if (accepte)
            EXPECT_EQ(cadre.Largeur(), 72);
        else
            EXPECT_EQ(vistarel::test::ReadFileBytes(photo), avant);
    }
}

TEST_F(ActionsVignette, RenamingFollowsInTheMarkedListAndTheFolder) {
    FenetrePrincipale::SetUp();
    Ouvrir();
    const fs::path photo = dossier / "IMG_1.jpg";
    // These are not real pictures: the test follows names and lists, so any content will do.
    WriteFileText(photo, "x");
    WriteFileText(dossier / "IMG_1.CR2", "raw");
    fenetre->FileList = QStringList{Q(photo)};
    // Marked before the cell receives the file, since the cell asks for the mark at that moment.
    fenetre->ListeMarques->Ajouter(Q(photo));
    TApercuImage *cadre = fenetre->ApercuImage0;
    // The extension is given before the file so that the load can find IMG_1.CR2 beside the photo.
    cadre->setExtensionRaw(QStringLiteral("CR2"));
    cadre->setFichierImage(Q(photo));
    ASSERT_TRUE(cadre->RAWExiste());
    ASSERT_TRUE(cadre->PhotoMarquee());
    // The trigger below returns when the rename window has closed, so the typing is queued first
    // and runs in that window's own event loop.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TFen_RenommerFichier *>(w); f && f->isVisible()) {
                // The box for the RAW file is offered because a companion exists.
                EXPECT_TRUE(f->RenommerRAW->isVisible());
                // Selecting everything makes the typed name replace the old one. No extension is
                // typed, yet the result is Plage.jpg.
                f->NouveauNom->selectAll();
                QTest::keyClicks(f->NouveauNom, QStringLiteral("Plage"));
                f->RenommerRAW->setChecked(true);
                f->Bt_Renommer->click();
            }
    });
    cadre->N1->trigger();
    const QString nouveau = Q(dossier / "Plage.jpg");
    EXPECT_EQ(cadre->FichierImage(), nouveau);
    // One entry, the new path: the old one is replaced and not kept beside it.
    EXPECT_EQ(fenetre->FileList, QStringList{nouveau});
    EXPECT_EQ(fenetre->ListeMarques->Chemins(), QStringList{nouveau});
    // The frame shows the renamed photo still marked.
    EXPECT_TRUE(cadre->PhotoMarquee());
    EXPECT_TRUE(fs::exists(dossier / "Plage.CR2"));
    EXPECT_EQ(fenetre->LesFichiersMarques->item(0)->text(), nouveau);
}

// Pictures of the windows built here, under the build folder, for people to look at.
TEST_F(ActionsVignette, PicturesOfThePreferencesAndTheSelectionWindow) {
    FenetrePrincipale::SetUp();
    Ouvrir();
    fenetre->resize(1200, 800);
    fenetre->show();
    fenetre->PageControl1->setCurrentIndex(1);
    const QString d = QStringLiteral(VISTAREL_SCREENSHOT_DIR);
    QDir().mkpath(d);
    for (int i = 0; i < fenetre->ListePreferences->count(); ++i) {
        fenetre->ListePreferences->setCurrentRow(i);
        // Changing the row from code is not a click, so the handler of the click is called
        // directly.
        fenetre->ListePreferencesClick();
        // Pending layout and paint events are handled before the grab, which would otherwise catch
        // a half-built page.
        QApplication::processEvents();
        EXPECT_TRUE(fenetre->grab().save(d + QStringLiteral("/preferences_%1.png").arg(i)));
    }
    // An empty target: it has no photos, folder files or types to offer and marks nothing, which
    // is enough to build the window. It is declared before the window and so is destroyed after
    // it.
    class Cible : public TCibleSelection {
        QList<vistarel::browser::TFaitsPhoto> FaitsPage() const override { return {}; }
        QStringList FichiersDossier() const override { return {}; }
        QStringList TypesAffiches() const override { return {}; }
        bool ViderMarques() override { return true; }
        std::int64_t Marquer(const QStringList &, int *) override { return 0; }
    } cible;
    TFen_SelectionAvancee selection(cible);
    selection.setRepertoire(QStringLiteral("/home/moi/Images"));
    selection.show();
    QApplication::processEvents();
    EXPECT_TRUE(selection.grab().save(d + QStringLiteral("/selection_avancee.png")));
    // A choice and a click change the window's state, so that the second picture differs from the
    // first.
    selection.TestFormat->setCurrentIndex(2);
    selection.Bt_Ajouter->click();
    QApplication::processEvents();
    EXPECT_TRUE(selection.grab().save(d + QStringLiteral("/selection_avancee_fin.png")));
}

} // namespace
