// The file operations opened from the main window's entries on the marked list: each opens
// its window with the marked files, and what the window did comes back (the simple copy's job
// in the copy queue, the photos not found as the new marked list, the deleted files leaving
// it).
#include "browser/marking/liste_marques.h"
#include "copy/champ_dossier.h"
#include "copy/fen_copie_numerotee.h"
#include "copy/fen_copie_simple.h"
#include "copy/fen_effacer_fichiers.h"
#include "copy/fen_melanger_photos.h"
#include "copy/fen_verif_copies.h"
#include "copy/fen_zipper.h"
#include "copy/thread_copie_simple.h"
#include "tests/browser/fenetre_principale_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace vistarel::test::fenetre;

namespace {

// Compares whole contents byte for byte; names and dates play no part.
bool Identiques(const fs::path &a, const fs::path &b) {
    return vistarel::test::ReadFileBytes(a) == vistarel::test::ReadFileBytes(b);
}

// Each test starts with the main window open and two small files marked, IMG_1.JPG and IMG_2.JPG.
// A test then opens an operation through Lancer, drives its window from the callback, and checks
// the disk, the marked list or the copy queue once Lancer has returned.
class OperationsFichiers : public FenetrePrincipale {
protected:
    void SetUp() override {
        FenetrePrincipale::SetUp();
        // The window has to be open before the loop below, which adds to its marked list.
        FenetrePrincipale::Ouvrir();
        fs::create_directories(dossier / "src");
        for (const char *nom : {"IMG_1.JPG", "IMG_2.JPG"}) {
            // The text carries the file's name ("photo IMG_1.JPG"), so the two files differ and a
            // mix-up between them would show.
            WriteFileText(dossier / "src" / nom, std::string("photo ") + nom);
            fenetre->ListeMarques->Ajouter(Q(dossier / "src" / nom));
        }
    }
    void TearDown() override {
        // A test stopped early by an ASSERT can leave its job in the queue; emptying it keeps that
        // entry from reaching the next test.
        ListeThreadsCopie.clear();
        FenetrePrincipale::TearDown();
    }
    // Looks only at the menu's own entries, by exact object name. The callers trigger the result
    // unchecked, so the name must exist.
    QAction *Action(const char *nom) {
        for (QAction *a : fenetre->PopupMenuCopier->actions())
            if (a->objectName() == QLatin1String(nom))
                return a;
        return nullptr;
    }
    // Runs `ouvrir` and hands every operation window it shows to `agir` (which must close it).
    void Lancer(const std::function<void()> &ouvrir, const std::function<void(QDialog *)> &agir) {
        // `agir` runs inside the signal's emission. That is why the callbacks post their clicks
        // with a zero timer: the click comes when the event loop next turns, after the callback
        // has returned.
        const auto lien =
            QObject::connect(fenetre.get(), &TFen_VisuApercus::FenetreOperationOuverte,
                             [&](QDialog *d) { agir(d); });
        ouvrir();
        // The lambda refers to this call's `agir`, so the connection must not outlive it; a later
        // Lancer in the same test would otherwise call the old one too.
        QObject::disconnect(lien);
    }
    TempDir dossier;
};

} // namespace

TEST_F(OperationsFichiers, CopieSimpleDuMenuMetUnTravailEnFile) {
    fs::create_directories(dossier / "dest");
    Lancer([&] { Action("CopieSimple1")->trigger(); },
           [&](QDialog *d) {
               auto *f = qobject_cast<TFen_CopieSimple *>(d);
               // A failed ASSERT leaves only this lambda; the test itself goes on after Lancer.
               ASSERT_NE(f, nullptr);
               EXPECT_EQ(f->Lb_NbFichiers->text(), QStringLiteral("2 photo(s) à copier."));
               f->RepDestination->setText(Q(dossier / "dest"));
               QTimer::singleShot(0, f, [f] { f->Bt_Copier->click(); });
           });
    // The two marked photos make one job, not one each.
    ASSERT_EQ(ListeThreadsCopie.size(), 1);
    auto *job = qobject_cast<vistarel::copie::TThreadCopieSimple *>(ListeThreadsCopie[0].Thread);
    ASSERT_NE(job, nullptr);
    // Becomes null when the job is destroyed, so the wait below covers both its leaving the queue
    // and its deletion.
    QPointer<QThread> suivi = job;
    // With the timer stopped, the direct call below launches the job instead of waiting for a
    // tick.
    fenetre->TimerLanceurCopies->stop();
    fenetre->TimerLanceurCopiesTimer();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ListeThreadsCopie.isEmpty() && suivi.isNull(); }, 60000));
    EXPECT_EQ(fenetre->DernierRapportCopie.Copies.size(), 2);
    EXPECT_TRUE(Identiques(dossier / "src/IMG_1.JPG", dossier / "dest/IMG_1.JPG"));
}

TEST_F(OperationsFichiers, VerificationDuMenuRemplaceLaListeParLesAbsentes) {
    fs::create_directories(dossier / "dest");
    // Same text as the source, so of the two marked photos only IMG_2.JPG is absent from the
    // destination.
    WriteFileText(dossier / "dest/IMG_1.JPG", "photo IMG_1.JPG");
    Lancer([&] { Action("VerificationCopie1")->trigger(); },
           [&](QDialog *d) {
               auto *f = qobject_cast<TFen_VerifCopies *>(d);
               ASSERT_NE(f, nullptr);
               f->Rb_CopieSimple->setChecked(true);
               f->EdRacine->setText(Q(dossier / "dest"));
               // Answers yes in code, so that nobody has to be asked during the test.
               f->DemanderGarder = [] { return true; };
               // Connected before the click is posted, so the end of the check closes the window.
               QObject::connect(f, &TFen_VerifCopies::VerificationTerminee, f, &QDialog::accept);
               QTimer::singleShot(0, f, [f] { f->Bt_Verifier->click(); });
           });
    EXPECT_EQ(fenetre->FichiersMarques(), QStringList{Q(dossier / "src/IMG_2.JPG")});
}

TEST_F(OperationsFichiers, SuppressionSansConfirmationNeSupprimeRien) {
    fenetre->TraiterRAW->setChecked(false);
    Lancer([&] { fenetre->Tb_Bt_SupprimerClick(); },
           [&](QDialog *d) {
               auto *f = qobject_cast<TFen_EffacerFichiers *>(d);
               ASSERT_NE(f, nullptr);
               EXPECT_EQ(f->_ListeFichiers.size(), 2);
               QTimer::singleShot(0, f, [f] { f->Bt_Annuler->click(); });
           });
    EXPECT_TRUE(fs::exists(dossier / "src/IMG_1.JPG"));
    EXPECT_EQ(fenetre->FichiersMarques().size(), 2);
    EXPECT_FALSE(TraitementEnCours);
}

TEST_F(OperationsFichiers, SuppressionConfirmeeRetireLesFichiersSupprimesDeLaListe) {
    fenetre->TraiterRAW->setChecked(false);
    // Unchecked here, it must reach the window as `DansLaCorbeille` false, checked below.
    fenetre->EffacerCorbeille->setChecked(false);
    Lancer([&] { fenetre->Tb_Bt_SupprimerClick(); },
           [&](QDialog *d) {
               auto *f = qobject_cast<TFen_EffacerFichiers *>(d);
               ASSERT_NE(f, nullptr);
               EXPECT_FALSE(f->DansLaCorbeille);
               // The status line speaks of the deletion once it is confirmed, not before.
               EXPECT_FALSE(fenetre->StatusPanel0->text().contains(QStringLiteral("Effacement")));
               QObject::connect(f, &TFen_EffacerFichiers::SuppressionConfirmee, f, [&] {
                   EXPECT_EQ(fenetre->StatusPanel0->text(),
                             QStringLiteral("Effacement en cours. Patientez S.V.P."));
               });
               // The same button serves twice: the click posted below confirms the deletion, and
               // this one, once the deletion has ended, closes the window.
               QObject::connect(f, &TFen_EffacerFichiers::SuppressionTerminee, f,
                                [f] { f->Bt_Interrompre->click(); });
               QTimer::singleShot(0, f, [f] { f->Bt_Interrompre->click(); });
           });
    EXPECT_FALSE(fs::exists(dossier / "src/IMG_1.JPG"));
    EXPECT_FALSE(fs::exists(dossier / "src/IMG_2.JPG"));
    EXPECT_TRUE(fenetre->FichiersMarques().isEmpty());
}

TEST_F(OperationsFichiers, NumerotationMelangeEtZipOuvrentLeurFenetre) {
    QStringList vues;
    // Notes each window's name, then posts its closing; the count of two is checked only for the
    // mixing window.
    const auto fermer = [&](QDialog *d) {
        vues << d->objectName();
        if (auto *m = qobject_cast<TFen_MelangerPhotos *>(d)) {
            EXPECT_EQ(m->LesPhotos->count(), 2);
        }
        QTimer::singleShot(0, d, &QDialog::reject);
    };
    Lancer([&] { fenetre->Bt_CopieSpecialeClick(); }, fermer);
    Lancer([&] { fenetre->Bt_RandomClick(); }, fermer);
    Lancer([&] { fenetre->Tb_Bt_ZipperClick(); }, fermer);
    // Comparing the whole list checks the order too, and that each entry opened exactly one
    // window.
    EXPECT_EQ(vues,
              (QStringList{QStringLiteral("Fen_CopieSpeciale"),
                           QStringLiteral("Fen_MelangerPhotos"), QStringLiteral("Fen_Zipper")}));
    EXPECT_FALSE(TraitementEnCours);
}
