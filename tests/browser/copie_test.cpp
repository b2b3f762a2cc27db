// The main window's copy queue: one job at a time, started by the launcher, its progress in
// the left panel, stopped by its flag, its report, and the check of the copied files armed
// one second later and walked by a timer; with a stand-in job and with the real one.
#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/marking/liste_marques.h"
#include "copy/fen_enregistrement.h"
#include "copy/thread_copie_simple.h"
#include "copy/thread_copier_photos.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <zip.h>

#include <filesystem>

using namespace vistarel::test::fenetre;
using vistarel::copie::TOnFinTraitement;
using vistarel::copie::TOptionsCopie;
using vistarel::copie::TProgressionCopie;
using vistarel::copie::TThreadCopierPhotos;
using vistarel::test::ReadFileText;

void PrintTo(const QString &s, std::ostream *os) {
    *os << s.toStdString();
}

namespace {

// A job that reports half its progress, then waits for the test before its report.
class TravailFactice : public TThreadCopierPhotos {
public:
    explicit TravailFactice(TOnFinTraitement rapport)
        : TThreadCopierPhotos(TOptionsCopie{}), rapport_(std::move(rapport)) {}
    QSemaphore suite;

protected:
    void run() override {
        TProgressionCopie etat;
        etat.Pourcentage = 50;
        etat.Avancement = 1;
        etat.NombreFichiers = 2;
        emit Progression(etat);
        suite.acquire();
        rapport_.Arrete = ArretDemande();
        rapport_.Termine = !rapport_.Arrete;
        emit FinTraitement(rapport_);
    }

private:
    TOnFinTraitement rapport_;
};

// Pumps events (no sleeping) until the condition holds or a bound is reached.
// Waits on a deadline, not a number of event-loop turns: a loaded machine (the copy job flushes
// the disk) may need many more turns than an idle one.
template <typename F> bool Jusqua(F condition) {
    return QTest::qWaitFor(condition, 60000);
}

// Records the text and detail of every message box as it shows (the fixture closes them).
class DetailsMessages : public QObject {
public:
    // Each box is read as it shows: the fixture's catcher closes it a moment later.
    DetailsMessages() { qApp->installEventFilter(this); }
    ~DetailsMessages() override { qApp->removeEventFilter(this); }
    QStringList textes;

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override {
        if (evenement->type() == QEvent::Show)
            if (auto *b = qobject_cast<QMessageBox *>(objet))
                textes << b->text() + QStringLiteral(" | ") + b->informativeText();
        return false;
    }
};

class FileCopie : public FenetrePrincipale {
protected:
    void SetUp() override {
        FenetrePrincipale::SetUp();
        ListeThreadsCopie.clear();
        Ouvrir();
    }
    void TearDown() override {
        for (const TTravailCopie &t : ListeThreadsCopie)
            if (auto *j = dynamic_cast<TravailFactice *>(t.Thread))
                j->suite.release();
        Jusqua([] { return ListeThreadsCopie.isEmpty(); });
        FenetrePrincipale::TearDown();
    }

    // Runs the queued job to its end and the copy check armed by its report.
    void ControlerJusquAuBout() {
        ASSERT_TRUE(fenetre->TimerControleCopie->isActive());
        EXPECT_EQ(fenetre->TimerControleCopie->interval(), 1000);
        fenetre->TimerControleCopie->stop();
        fenetre->TimerControleCopieTimer();
        ASSERT_TRUE(Jusqua([&] { return !fenetre->TimerEtapesControle->isActive(); }));
    }

    TempDir dossier;
};

TEST_F(FileCopie, UnTravailALaFoisProgressionRapportEtControleUneSecondePlusTard) {
    fenetre->VerifierCopieFichiers->setChecked(true);
    const fs::path d = dossier.path();
    WriteFileText(d / "a.jpg", "complet");
    WriteFileText(d / "b.jpg", "tron"); // a truncated copy
    TOnFinTraitement r;
    r.RAWDemandes = true;
    r.ListeJPEG = {Q(d / "a.jpg"), Q(d / "b.jpg")};
    r.ListeRAW = {Q(d / "c.rw2")}; // missing
    r.TaillesAttendues = {{Q(d / "a.jpg"), 7}, {Q(d / "b.jpg"), 7}};
    r.Copies = {QStringLiteral("/src/a.jpg"), QStringLiteral("/src/b.jpg")};
    auto *job = new TravailFactice(r);
    QPointer<QThread> suivi(job);
    QSignalSpy progression(job, &TThreadCopierPhotos::Progression);
    fenetre->MettreEnFileCopie(job, QStringLiteral("42"));
    ASSERT_EQ(ListeThreadsCopie.size(), 1);
    EXPECT_EQ(ListeThreadsCopie[0].Nom, QStringLiteral("42"));
    // Queued is under way for the user: never "Pas de copie en cours" beside its stop button.
    EXPECT_EQ(fenetre->Lb_InfosCopie->text(), QStringLiteral("Copie en cours"));
    EXPECT_EQ(fenetre->Bt_InfosCopie->text(), QStringLiteral("Interrompre la copie"));
    EXPECT_TRUE(fenetre->TimerLanceurCopies->isActive());
    EXPECT_EQ(fenetre->TimerLanceurCopies->interval(), 500);
    EXPECT_FALSE(job->isRunning()); // the launcher starts it
    // Closing is refused while the queue holds a job.
    EXPECT_FALSE(fenetre->FormCloseQuery());

    fenetre->TimerLanceurCopies->stop();
    fenetre->TimerLanceurCopiesTimer();
    EXPECT_EQ(fenetre->Lb_InfosCopie->text(), QStringLiteral("Copie en cours"));
    EXPECT_EQ(fenetre->Bt_InfosCopie->text(), QStringLiteral("Interrompre la copie"));
    EXPECT_TRUE(fenetre->Bt_InfosCopie->isEnabled());
    ASSERT_TRUE(progression.wait(10000));
    ASSERT_TRUE(Jusqua([&] { return fenetre->ProgressBarCopieEnCours->value() == 50; }));
    EXPECT_EQ(fenetre->Lb_InfosCopie->text(), QStringLiteral("1/2 Copié(s)"));
    // A second launch while it runs starts nothing new.
    fenetre->TimerLanceurCopiesTimer();

    job->suite.release();
    ASSERT_TRUE(Jusqua([&] { return ListeThreadsCopie.isEmpty() && suivi.isNull(); }));
    EXPECT_TRUE(fenetre->FormCloseQuery());
    // At rest, with the last copy's account.
    EXPECT_EQ(fenetre->Lb_InfosCopie->text(),
              QStringLiteral("Pas de copie en cours\nDernière copie : 2 fichiers copiés."));
    EXPECT_EQ(fenetre->Bt_InfosCopie->text(), QStringLiteral("Pas de copie en cours"));
    EXPECT_FALSE(fenetre->Bt_InfosCopie->isEnabled());
    EXPECT_EQ(fenetre->ProgressBarCopieEnCours->value(), 0);

    ControlerJusquAuBout();
    EXPECT_EQ(fenetre->PageControl1->currentWidget(), fenetre->PageControle);
    EXPECT_EQ(fenetre->Lb_erreurcopieJPEG->text(),
              QStringLiteral("Il semble que 1 photos ou vidéos n'aient pas été copiées."));
    ASSERT_EQ(fenetre->ListBoxJPEG->count(), 1);
    EXPECT_EQ(fenetre->ListBoxJPEG->item(0)->text(), Q(d / "b.jpg"));
    EXPECT_EQ(fenetre->Lb_erreurcopieRAW->text(),
              QStringLiteral("Il semble que 1 RAW n'aient pas été copiées."));
    EXPECT_EQ(fenetre->Lb_ControleCopieEnCours->text(), QStringLiteral("Contrôle terminé."));
    EXPECT_TRUE(fenetre->Bt_ResultCopieFermer->isEnabled());
    EXPECT_FALSE(fenetre->Panel_BoutonsSelection->isEnabled());
    // The result stays until the user leaves it: nothing is left to close it by itself.
    EXPECT_FALSE(fenetre->TimerControleCopie->isActive());
    fenetre->Bt_ResultCopieFermer->click();
    EXPECT_EQ(fenetre->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(fenetre->Panel_BoutonsSelection->isEnabled());
}

TEST_F(FileCopie, LArretDemandeLeTravailEnTeteParSonDrapeauEtLeRapportLeDit) {
    fenetre->VerifierCopieFichiers->setChecked(false);
    TOnFinTraitement r;
    r.Copies = {QStringLiteral("/src/a.jpg")};
    r.NonTraites = {QStringLiteral("/src/b.jpg")};
    r.JPGOk = false;
    auto *job = new TravailFactice(r);
    fenetre->MettreEnFileCopie(job, QStringLiteral("7"));
    fenetre->TimerLanceurCopiesTimer();
    ASSERT_TRUE(Jusqua([&] { return job->isRunning(); }));
    fenetre->Bt_InfosCopie->click();
    EXPECT_TRUE(job->ArretDemande());
    EXPECT_TRUE(job->isRunning()); // asked, never killed
    EXPECT_EQ(fenetre->Bt_InfosCopie->text(), QStringLiteral("Interruption en cours..."));
    EXPECT_FALSE(fenetre->Bt_InfosCopie->isEnabled());
    job->suite.release();
    ASSERT_TRUE(Jusqua([] { return ListeThreadsCopie.isEmpty(); }));
    // Without the check, a stopped copy is still told, truthfully.
    DetailsMessages details;
    ControlerJusquAuBout();
    ASSERT_TRUE(Jusqua([&] { return !details.textes.isEmpty(); }));
    EXPECT_EQ(details.textes[0],
              QStringLiteral("Copie des photos et des vidéos | Les copies des photos et/ou vidéos "
                             "n'ont pas toutes été faites\n\nLa copie a été interrompue.\n1 "
                             "fichier copié, 0 ignoré, 0 en échec, 1 non traité."));
    EXPECT_NE(fenetre->PageControl1->currentWidget(), fenetre->PageControle);
}

// A second simple copy of the same photos into the same folder gives them new names: the
// account says so, with or without the check (told even when the check is off), and never
// "no error".
TEST_F(FileCopie, UneSecondeCopieSimpleDitQuElleARenommeSesCopies) {
    const fs::path src = dossier / "src";
    const fs::path dest = dossier / "dest";
    fs::create_directories(src);
    fs::create_directories(dest);
    WriteFileText(src / "IMG_1.JPG", "un");
    WriteFileText(dest / "IMG_1.JPG", "déjà là");
    const auto copier = [&](bool controle) {
        fenetre->VerifierCopieFichiers->setChecked(controle);
        auto *job = new vistarel::copie::TThreadCopieSimple(
            QStringLiteral("1"), Q(dest) + QLatin1Char('/'), false, {Q(src / "IMG_1.JPG")}, {});
        fenetre->MettreEnFileCopie(job, QStringLiteral("1"));
        fenetre->TimerLanceurCopies->stop();
        fenetre->TimerLanceurCopiesTimer();
        ASSERT_TRUE(Jusqua([] { return ListeThreadsCopie.isEmpty(); }));
        ASSERT_EQ(fenetre->DernierRapportCopie.NomsChanges.size(), 1);
    };
    copier(false);
    // Told one second after the report, by itself.
    ASSERT_TRUE(Jusqua([&] { return !fenetre->DernierBilanCopie.isEmpty(); }));
    EXPECT_EQ(fenetre->Lb_InfosCopie->text(),
              QStringLiteral("Pas de copie en cours\nDernière copie : 1 fichier copié, 1 "
                             "sous un nouveau nom."));
    const QString bilan = fenetre->DernierBilanCopie;
    EXPECT_TRUE(bilan.contains(
        QStringLiteral("1 fichier copié sous un nouveau nom, le sien étant déjà pris")))
        << bilan.toStdString();
    EXPECT_TRUE(bilan.contains(QStringLiteral("IMG_1.JPG → ")));
    copier(true);
    ASSERT_TRUE(Jusqua([&] {
        return fenetre->Lb_ControleCopieEnCours->text() == QStringLiteral("Contrôle terminé.");
    }));
    EXPECT_EQ(fenetre->Lb_erreurcopieJPEG->text(),
              QStringLiteral("Toutes les photos ou vidéos ont été copiées, une sous un nouveau "
                             "nom : son nom était déjà pris dans la destination."));
    QStringList lignes;
    for (int i = 0; i < fenetre->ListBoxJPEG->count(); ++i)
        lignes << fenetre->ListBoxJPEG->item(i)->text();
    EXPECT_FALSE(lignes.join(' ').contains(QStringLiteral("Pas d'erreur")))
        << lignes.join(' ').toStdString();
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_TRUE(lignes[0].startsWith(QStringLiteral("IMG_1.JPG → "))) << lignes[0].toStdString();
    EXPECT_EQ(ReadFileText(dest / "IMG_1.JPG"), "déjà là");
}

TEST_F(FileCopie, UnControleInterrompuNAnnonceQueCeQuiAEteControle) {
    fenetre->VerifierCopieFichiers->setChecked(true);
    const fs::path d = dossier.path();
    for (const char *n : {"a.jpg", "b.jpg", "c.jpg", "a.rw2"})
        WriteFileText(d / n, "x");
    TOnFinTraitement r;
    r.Termine = true;
    r.RAWDemandes = true;
    r.ListeJPEG = {Q(d / "a.jpg"), Q(d / "b.jpg"), Q(d / "c.jpg")};
    r.ListeRAW = {Q(d / "a.rw2")};
    fenetre->AnnonceFinDeCopiePhotos(r);
    fenetre->TimerControleCopie->stop();
    fenetre->TimerControleCopieTimer();
    fenetre->Bt_InterrompreControleCopie->click();
    EXPECT_EQ(fenetre->Bt_InterrompreControleCopie->text(),
              QStringLiteral("Interruption en cours..."));
    ASSERT_TRUE(Jusqua([&] { return !fenetre->TimerEtapesControle->isActive(); }));
    EXPECT_EQ(fenetre->Lb_erreurcopieJPEG->text(),
              QStringLiteral("Contrôle interrompu : 0 photos ou vidéos contrôlées sur 3, sans "
                             "erreur."));
    EXPECT_EQ(fenetre->Lb_erreurcopieRAW->text(),
              QStringLiteral("Contrôle interrompu : 0 RAW contrôlées sur 1, sans erreur."));
    EXPECT_EQ(fenetre->Lb_ControleCopieEnCours->text(), QStringLiteral("Contrôle terminé."));

    // The same files checked to the end: everything announced as copied.
    fenetre->Bt_ResultCopieFermer->click();
    fenetre->AnnonceFinDeCopiePhotos(r);
    ControlerJusquAuBout();
    EXPECT_EQ(fenetre->Lb_erreurcopieJPEG->text(),
              QStringLiteral("Toutes les photos ou vidéos ont été copiées."));
    EXPECT_EQ(fenetre->Lb_erreurcopieRAW->text(),
              QStringLiteral("Toutes les RAW ont été copiées."));
    EXPECT_EQ(fenetre->ListBoxRAW->item(0)->text(),
              QStringLiteral("Pas d'erreur de copie des RAW"));
}

TEST_F(FileCopie, LeMenuDeCopieEstActifEtLaCopieReelleEstControlee) {
    for (QAction *a : fenetre->PopupMenuCopier->actions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

    fenetre->VerifierCopieFichiers->setChecked(true);
    fenetre->TraiterRAW->setChecked(false);
    const fs::path src = dossier / "src";
    const fs::path dest = dossier / "dest";
    fs::create_directories(src);
    fs::create_directories(dest);
    WriteFileText(src / "IMG_1.JPG", std::string(3000, 'a'));
    WriteFileText(src / "IMG_2.JPG", std::string(5000, 'b'));
    QString titre;
    QObject::connect(fenetre.get(), &TFen_VisuApercus::FenetreCopieOuverte,
                     [&](TFen_Enregistrement *f) {
                         titre = f->windowTitle();
                         f->GroupBoxRenomme->setChecked(false);
                         // Turned upright photos are checked for presence only.
                         f->Autorotation->setChecked(false);
                         f->RepDestination->setText(Q(dest));
                         f->FaireCopieSauvegarde->setChecked(false);
                         f->FaireCopieSauvegarde2->setChecked(false);
                         QTimer::singleShot(0, f, [f] { f->Copier(2); });
                     });
    fenetre->OuvrirCopieAvancee(true, Q(src / "IMG_1.JPG") + "\n" + Q(src / "IMG_2.JPG"), 8000);
    EXPECT_EQ(titre, QStringLiteral("Copier 2 fichiers, Photos ou Vidéos."));
    ASSERT_EQ(ListeThreadsCopie.size(), 1);
    QPointer<QThread> job = ListeThreadsCopie[0].Thread;
    fenetre->TimerLanceurCopies->stop();
    fenetre->TimerLanceurCopiesTimer();
    ASSERT_TRUE(Jusqua([&] { return ListeThreadsCopie.isEmpty() && job.isNull(); }));
    EXPECT_EQ(ReadFileText(dest / "IMG_1.JPG"), std::string(3000, 'a'));
    EXPECT_EQ(ReadFileText(dest / "IMG_2.JPG"), std::string(5000, 'b'));
    EXPECT_EQ(fenetre->DernierRapportCopie.Copies.size(), 2);
    // A copy damaged after the job is caught by its size.
    fs::resize_file(dest / "IMG_2.JPG", 4096);
    ControlerJusquAuBout();
    EXPECT_EQ(fenetre->Lb_erreurcopieJPEG->text(),
              QStringLiteral("Il semble que 1 photos ou vidéos n'aient pas été copiées."));
    ASSERT_EQ(fenetre->ListBoxJPEG->count(), 1);
    EXPECT_EQ(fenetre->ListBoxJPEG->item(0)->text(), Q(dest / "IMG_2.JPG"));

    // Nothing to copy opens nothing.
    titre.clear();
    fenetre->OuvrirCopieAvancee(false, QString(), 0);
    EXPECT_TRUE(titre.isEmpty());
}

TEST_F(FileCopie, UnRapportArrivePendantLeControleAttendQueLUtilisateurLeQuitte) {
    fenetre->VerifierCopieFichiers->setChecked(true);
    const fs::path d = dossier.path();
    WriteFileText(d / "premier.jpg", "x");
    TOnFinTraitement premier;
    premier.Termine = true;
    premier.ListeJPEG = {Q(d / "premier.jpg")};
    fenetre->AnnonceFinDeCopiePhotos(premier);
    ControlerJusquAuBout();
    TOnFinTraitement second;
    second.Termine = true;
    second.ListeJPEG = {Q(d / "second.jpg")}; // missing
    fenetre->AnnonceFinDeCopiePhotos(second);
    fenetre->TimerControleCopie->stop();
    fenetre->TimerControleCopieTimer();
    // The shown result is not overwritten.
    EXPECT_EQ(fenetre->Lb_erreurcopieJPEG->text(),
              QStringLiteral("Toutes les photos ou vidéos ont été copiées."));
    fenetre->Bt_ResultCopieFermer->click();
    ControlerJusquAuBout();
    EXPECT_EQ(fenetre->Lb_erreurcopieJPEG->text(),
              QStringLiteral("Il semble que 1 photos ou vidéos n'aient pas été copiées."));
}

TEST_F(FileCopie, LeFichierZipOuvreLaFenetreEnModeZip) {
    const fs::path zip = dossier / "photos.zip";
    {
        int erreur = 0;
        zip_t *z = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erreur);
        ASSERT_NE(z, nullptr);
        for (const char *nom : {"a.jpg", "b.mp4", "lisez-moi.txt"})
            ASSERT_GE(zip_file_add(z, nom, zip_source_buffer(z, "x", 1, 0), ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    QString titre;
    QStringList fichiers;
    QObject::connect(fenetre.get(), &TFen_VisuApercus::FenetreCopieOuverte,
                     [&](TFen_Enregistrement *f) {
                         titre = f->windowTitle();
                         fichiers = f->LesPhotosACopier;
                         EXPECT_TRUE(f->ModeZip());
                         QTimer::singleShot(0, f, &QDialog::reject);
                     });
    fenetre->OuvrirExtractionZip(Q(zip));
    EXPECT_EQ(titre, QStringLiteral("Extraire 2 Photos, Photos RAW et Vidéos du fichier zip."));
    EXPECT_EQ(fichiers, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.mp4")}));
    EXPECT_TRUE(ListeThreadsCopie.isEmpty());
}

} // namespace
