// The windows of the file operations driven as a user would: the simple copy queues its job
// (or refuses while a copy runs), the numbered copy, the verification, the deletion, the
// shuffle and the zip window run and tell their outcome; each window is grabbed to a PNG under
// build/screenshots for people to look at.
#include "app/utilitaires.h"
#include "copy/champ_dossier.h"
#include "copy/fen_copie_numerotee.h"
#include "copy/fen_copie_simple.h"
#include "copy/fen_effacer_fichiers.h"
#include "copy/fen_melanger_photos.h"
#include "copy/fen_verif_copies.h"
#include "copy/fen_zipper.h"
#include "copy/thread_copie_simple.h"
#include "tests/copy/operations_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

using namespace operations;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

namespace {

// The window has to be shown and its pending events handled first, so that layout and painting are
// done when grab() reads it. It stays shown afterwards, and a later capture under the same name
// replaces the PNG. The name goes through fromLatin1, so keep it to plain ASCII; a failed save
// fails the test without stopping it.
void Capture(QWidget &fenetre, const char *nom) {
    fenetre.show();
    QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(VISTAREL_SCREENSHOT_DIR));
    EXPECT_TRUE(fenetre.grab().save(QStringLiteral(VISTAREL_SCREENSHOT_DIR "/") +
                                    QString::fromLatin1(nom) + QStringLiteral(".png")));
}

// The message callback keeps the bare pointer, so the list must outlive each window given this
// context. OuiNon says yes to whatever is asked, and the messages pile up in the list where a test
// can count them. MettreEnFile is not set here: a test that needs the queue adds its own.
vistarel::copie::TContexteCopie Contexte(QStringList *messages) {
    vistarel::copie::TContexteCopie c;
    c.RawExtensions = {"CR2", "NEF"};
    c.TraiterRAW = true;
    c.Message = [messages](const QString &t) { *messages << t; };
    c.OuiNon = [](const QString &, const QString &) { return true; };
    return c;
}

} // namespace

TEST(FenetresOperations, CopieSimpleMetSonTravailEnFileOuRefuse) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", "a");
    QStringList messages;
    QThread *enFile = nullptr;
    auto contexte = Contexte(&messages);
    contexte.MettreEnFile = [&](QThread *job, const QString &) { enFile = job; };
    {
        TFen_CopieSimple fenetre(contexte);
        fenetre.setFichiers({Q(dir / "a.jpg")});
        EXPECT_EQ(fenetre.Lb_NbFichiers->text(), QStringLiteral("1 photo(s) à copier."));
        // Files alone are not enough: the button opens only once a destination is typed, even if
        // that folder does not exist yet.
        EXPECT_FALSE(fenetre.Bt_Copier->isEnabled());
        fenetre.RepDestination->setText(Q(dir / "nouveau"));
        EXPECT_TRUE(fenetre.Bt_Copier->isEnabled());
        Capture(fenetre, "copie_simple");
        // Another copy in the queue: refused, nothing queued.
        ListeThreadsCopie << TTravailCopie{QStringLiteral("1"), nullptr};
        // click() runs the connected code before returning, as window and test share a thread, so
        // the checks can follow without waiting for a signal.
        fenetre.Bt_Copier->click();
        // The list is shared with the code under test. Emptying it lifts the refusal for the
        // second click and leaves no entry behind for the tests that run later in the process.
        ListeThreadsCopie.clear();
        EXPECT_EQ(messages.size(), 1);
        EXPECT_EQ(enFile, nullptr);
        // The missing folder is made (the user said yes) and the job queued.
        fenetre.Bt_Copier->click();
        EXPECT_TRUE(fs::is_directory(dir / "nouveau"));
        // An ASSERT leaves the test at once, so the cast below is tried only on a job that was
        // really queued.
        ASSERT_NE(enFile, nullptr);
        EXPECT_NE(qobject_cast<vistarel::copie::TThreadCopieSimple *>(enFile), nullptr);
        EXPECT_EQ(fenetre.result(), QDialog::Accepted);
    }
    // The window is already gone at this point. Deleting the job directly is allowed because it
    // was never started; destroying a QThread that is still running aborts the program.
    delete enFile;
}

TEST(FenetresOperations, CopieNumeroteeLanceEtRendCompte) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir dir;
    fs::create_directories(dir / "d");
    PhotoGrise(dir / "IMG_1.JPG", 200, 150);
    QStringList messages;
    TFen_CopieSpeciale fenetre(Contexte(&messages), {Q(dir / "IMG_1.JPG")});
    // The property is looked up by its text, so a misspelt name compiles and merely creates
    // another property. It is set before the launch so that the whole run can see it.
    fenetre.setProperty("sansBilan", true);
    fenetre.RepertoireDestination->setText(Q(dir / "d"));
    fenetre.BD->setChecked(true);
    // isVisibleTo() tells whether the label would show if the window did. isVisible() would be
    // false for both labels here, as the window is first shown by the capture below.
    EXPECT_TRUE(fenetre.LBD->isVisibleTo(&fenetre));
    EXPECT_FALSE(fenetre.LHG->isVisibleTo(&fenetre));
    Capture(fenetre, "copie_numerotee");
    // The spy must exist before the click or it could miss the signal. wait() runs the event loop
    // and counts only a signal that arrives while it waits, so the run has to end after click()
    // has returned.
    QSignalSpy fin(&fenetre, &TFen_CopieSpeciale::Termine);
    fenetre.Bt_Lancer->click();
    ASSERT_TRUE(fin.wait(20000));
    EXPECT_EQ(fenetre.Resultat().Ecrits.size(), 1);
    EXPECT_TRUE(fs::exists(dir / "d/IMG_1.JPG"));
    EXPECT_TRUE(fenetre.Bt_Lancer->isEnabled());
}

TEST(FenetresOperations, VerificationListeLesPhotosNonRetrouvees) {
    TempDir dir;
    fs::create_directories(dir / "d");
    WriteFileText(dir / "a.jpg", "a");
    WriteFileText(dir / "b.jpg", "b");
    WriteFileText(dir / "d/a.jpg", "a");
    QStringList messages;
    TFen_VerifCopies fenetre(Contexte(&messages), {Q(dir / "a.jpg"), Q(dir / "b.jpg")});
    int questions = 0;
    // Answers yes in place of the user and counts the calls: one missing photo must lead to
    // exactly one question, and the answer must end up in GarderNonCopiees.
    fenetre.DemanderGarder = [&] {
        ++questions;
        return true;
    };
    fenetre.Rb_CopieSimple->setChecked(true);
    EXPECT_FALSE(fenetre.MasqueRenommage->isVisibleTo(&fenetre));
    fenetre.EdRacine->setText(Q(dir / "d"));
    QSignalSpy fin(&fenetre, &TFen_VerifCopies::VerificationTerminee);
    fenetre.Bt_Verifier->click();
    ASSERT_TRUE(fin.wait(5000));
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(fenetre.GarderNonCopiees);
    // a.jpg has a twin with the same name and content under d, whereas b.jpg has none, so b.jpg
    // alone is reported, by its full source path.
    EXPECT_EQ(fenetre.PhotosNonRetrouvees(), QStringList{Q(dir / "b.jpg")});
    EXPECT_EQ(fenetre.Label3->text(), QStringLiteral("Photos non retrouvées = 1"));
    Capture(fenetre, "verification_copie");
}

TEST(FenetresOperations, SuppressionConfirmeePuisBilan) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", "a");
    WriteFileText(dir / "b.jpg", "b");
    TFen_EffacerFichiers fenetre;
    // The list and the trash choice are filled in before the window is shown, because the text
    // read after the capture already gives the number of photos.
    fenetre._ListeFichiers = {Q(dir / "a.jpg"), Q(dir / "b.jpg")};
    fenetre.DansLaCorbeille = true;
    Capture(fenetre, "suppression_confirmation");
    EXPECT_TRUE(fenetre.Label1->text().startsWith(
        QStringLiteral("Vous avez demandé la suppression de 2 photos.")));
    EXPECT_TRUE(fs::exists(dir / "a.jpg")); // nothing before the confirmation
    // This hook receives the deletion object, so the test can replace its trash and its question
    // before any file is touched.
    fenetre.PreparerEffacement = [](vistarel::copie::TEffacement &e) {
        // A disk without a trash; the user keeps the first file and deletes the second.
        e.MettreALaCorbeille = [](const QString &, QString *erreur) {
            *erreur = QStringLiteral("pas de corbeille");
            return false;
        };
        // The counter is copied into the lambda, which is mutable to be able to change it. A
        // reference would dangle once the hook returns. The first question keeps a.jpg and the
        // second deletes b.jpg, so the result depends on files being handled in list order.
        int n = 0;
        e.DemanderSansCorbeille = [n](const QString &, const QString &) mutable {
            return ++n == 1 ? vistarel::copie::TDecisionSansCorbeille::Garder
                            : vistarel::copie::TDecisionSansCorbeille::SupprimerDefinitivement;
        };
    };
    QSignalSpy fin(&fenetre, &TFen_EffacerFichiers::SuppressionTerminee);
    fenetre.Bt_Interrompre->click();
    ASSERT_TRUE(fin.wait(5000));
    EXPECT_TRUE(fs::exists(dir / "a.jpg"));
    EXPECT_FALSE(fs::exists(dir / "b.jpg"));
    // A file kept at the user's request does not count as a failure, though it is missing from
    // Supprimes().
    EXPECT_TRUE(fenetre.TraitementReussi);
    EXPECT_EQ(fenetre.Supprimes(), QStringList{Q(dir / "b.jpg")});
    EXPECT_TRUE(
        fenetre.Lb_Fichier->text().contains(QStringLiteral("1 fichier supprimé définitivement")));
    EXPECT_TRUE(
        fenetre.Lb_Fichier->text().contains(QStringLiteral("1 fichier gardé à votre demande.")));
    EXPECT_EQ(fenetre.Bt_Interrompre->text(), QStringLiteral("Fermer"));
    Capture(fenetre, "suppression_bilan");
    // The same button confirms, then closes: after the run it reads Fermer, and this second click
    // accepts the dialog.
    fenetre.Bt_Interrompre->click();
    EXPECT_EQ(fenetre.result(), QDialog::Accepted);
}

// A marked file deleted meanwhile outside the program: the account counts it apart and never
// says that every file was deleted.
TEST(FenetresOperations, SuppressionDUnFichierDejaParti) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", "a");
    WriteFileText(dir / "b.jpg", "b");
    TFen_EffacerFichiers fenetre;
    fenetre._ListeFichiers = {Q(dir / "a.jpg"), Q(dir / "b.jpg")};
    fenetre.DansLaCorbeille = false;
    fenetre.show();
    // The file goes after the window is shown but before the confirmation, so it is still in the
    // list when the deletion starts.
    fs::remove(dir / "b.jpg");
    QSignalSpy fin(&fenetre, &TFen_EffacerFichiers::SuppressionTerminee);
    fenetre.Bt_Interrompre->click();
    ASSERT_TRUE(fin.wait(5000));
    const QString bilan = fenetre.Lb_Fichier->text();
    EXPECT_FALSE(bilan.contains(QStringLiteral("bien été supprimés"))) << bilan.toStdString();
    // How many were deleted and how many not, in words that cannot read as "none".
    EXPECT_TRUE(bilan.startsWith(QStringLiteral(
        "La suppression est terminée, mais 1 fichier n'a pas été supprimé.\n1 fichier supprimé "
        "définitivement.")))
        << bilan.toStdString();
    EXPECT_TRUE(bilan.contains(QStringLiteral("1 fichier supprimé définitivement")));
    EXPECT_TRUE(bilan.contains(
        QStringLiteral("1 fichier introuvable, déjà supprimé ou déplacé :\n") + Q(dir / "b.jpg")))
        << bilan.toStdString();
    EXPECT_EQ(fenetre.Supprimes(), QStringList{Q(dir / "a.jpg")});
}

TEST(FenetresOperations, MelangeEtZipDepuisLeursFenetres) {
    VISTAREL_REQUIRE_TOOL("unzip");
    TempDir dir;
    fs::create_directories(dir / "src");
    QStringList photos;
    for (int i = 0; i < 4; ++i) {
        WriteFileText(dir / "src" / ("p" + std::to_string(i) + ".jpg"), std::to_string(i));
        photos << Q(dir / "src" / ("p" + std::to_string(i) + ".jpg"));
    }
    QStringList messages;
    {
        TFen_MelangerPhotos fenetre(Contexte(&messages), photos);
        fenetre.setProperty("sansBilan", true);
        // The window has its own one-argument question besides the two-argument one of the
        // context. Both say yes, and the destination folder does not exist when the copy is
        // launched.
        fenetre.OuiNon = [](const QString &) { return true; };
        fenetre.RepertoireDestination->setText(Q(dir / "melange"));
        fenetre.CreerFichierCorrespondance->setChecked(true);
        Capture(fenetre, "melange");
        QSignalSpy fin(&fenetre, &TFen_MelangerPhotos::Termine);
        fenetre.Bt_Copier->click();
        ASSERT_TRUE(fin.wait(10000));
        EXPECT_TRUE(fenetre.Resultat().Termine);
        // Four copies plus the correspondence file make five entries.
        EXPECT_EQ(vistarel::test::EntryCount(dir / "melange"), 5u);
        EXPECT_EQ(fenetre.Bt_Quitter->text(), QStringLiteral("Fermer"));
    }
    {
        TFen_Zipper fenetre(photos);
        fenetre.setProperty("sansBilan", true);
        // As with the copy, the button stays closed until a target is named.
        EXPECT_FALSE(fenetre.Bt_Zipper->isEnabled());
        fenetre.FichierZip->setText(Q(dir / "photos.zip"));
        QSignalSpy fin(&fenetre, &TFen_Zipper::Termine);
        fenetre.Bt_Zipper->click();
        ASSERT_TRUE(fin.wait(10000));
        EXPECT_TRUE(fenetre.Resultat().Termine);
        EXPECT_TRUE(fenetre.Lb_Resultat->text().startsWith(
            QStringLiteral("4 photos ont été compressées dans le fichier : ")))
            << fenetre.Lb_Resultat->text().toStdString();
        // unzip -t reads the entries back and checks them, and exit code 0 means it found no
        // error.
        EXPECT_EQ(
            vistarel::test::RunCommand({"unzip", "-tq", (dir / "photos.zip").string()}).exitCode,
            0);
        Capture(fenetre, "zip");
    }
}
