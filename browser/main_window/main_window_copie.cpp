// Copying from the main window: the copy menu, the copy window opened on the marked files or
// on a zip archive, the queue of copy jobs (one at a time), the copy display in the left
// panel, the end-of-copy report and the check of the copied files one second later.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/choix_fichiers.h"
#include "app/messages.h"
#include "app/utilitaires.h"
#include "browser/dialogs/page_dialogues.h"
#include "browser/dialogs/reponses_modales.h"
#include "browser/main_window/horloge.h"
#include "browser/marking/liste_marques.h"
#include "copy/fen_enregistrement.h"
#include "platform/debug_trace.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using vistarel::copie::TControleCopie;
using vistarel::copie::TOnFinTraitement;
using vistarel::copie::TThreadCopierPhotos;

namespace {

// One entry per non-blank line, trimmed: " nef ", an empty line and "cr2" give "nef" and "cr2". An
// empty memo gives an empty list.
QStringList Lignes(const QPlainTextEdit *memo) {
    QStringList r;
    for (const QString &l : memo->toPlainText().split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            r << l.trimmed();
    return r;
}

// Files checked per step of the check; each step is one pass of the event loop.
constexpr int kFichiersParEtape = 25;

// Files copied under another name than their own, their name being taken in the destination
// (a second copy of the same photos) or refused by its drive: "a.jpg → a-0001.jpg",
// "nuit?.jpg → nuit_.jpg", the first ones.
QStringList CopiesRenommees(const TOnFinTraitement &r, int maximum) {
    // The key is the full source path, shown by its file name only, and the value is the name
    // received in the destination.
    QStringList lignes;
    for (auto it = r.NomsChanges.cbegin(); it != r.NomsChanges.cend(); ++it) {
        // Tested before adding, so the dots appear only when something is really left out: with a
        // maximum of 10, ten entries give ten lines and eleven give ten lines and the dots.
        if (lignes.size() == maximum) {
            lignes << QStringLiteral("...");
            break;
        }
        lignes << QFileInfo(it.key()).fileName() + QStringLiteral(" → ") + it.value();
    }
    return lignes;
}

// The job's own account: what it copied, passed over, failed and did not reach, the files
// copied under a new name, and why the failed ones failed.
QString TexteBilanCopie(const TOnFinTraitement &r) {
    // Each part begins with its own line break, so callers can append the result to a heading
    // directly. An error message takes precedence over the mention of a stop; the line of counts
    // is always present and the parts after it appear only when they have something to say.
    QString texte;
    if (!r.Erreur.isEmpty())
        texte += QLatin1Char('\n') + r.Erreur;
    else if (r.Arrete)
        texte += QStringLiteral("\nLa copie a été interrompue.");
    texte +=
        QLatin1Char('\n') +
        Compte(r.Copies.size(), QStringLiteral("fichier copié"),
               QStringLiteral("fichiers copiés")) +
        QStringLiteral(", ") +
        Compte(r.Ignores.size(), QStringLiteral("ignoré"), QStringLiteral("ignorés")) +
        QStringLiteral(", %1 en échec, ").arg(r.Echecs.size()) +
        Compte(r.NonTraites.size(), QStringLiteral("non traité"), QStringLiteral("non traités")) +
        QLatin1Char('.');
    if (!r.Repares.isEmpty())
        texte += QLatin1Char('\n') +
                 Compte(r.Repares.size(),
                        QStringLiteral("copie manquante ou incomplète d'une copie précédente "
                                       "refaite"),
                        QStringLiteral("copies manquantes ou incomplètes d'une copie "
                                       "précédente refaites")) +
                 QStringLiteral(" (destination ou sauvegarde).");
    if (!r.NomsChanges.isEmpty())
        texte += QLatin1Char('\n') +
                 Compte(r.NomsChanges.size(), QStringLiteral("fichier copié"),
                        QStringLiteral("fichiers copiés")) +
                 QStringLiteral(" sous un nouveau nom, le sien étant déjà pris par un autre "
                                "fichier ou refusé par le disque :\n") +
                 CopiesRenommees(r, 10).join(QLatin1Char('\n'));
    // Why the failed files failed, one line per reason.
    QMap<QString, int> parRaison;
    // Raisons maps each source to its reason, so this counts sources per reason. Three files
    // failing for one reason and one for another give two lines, in the alphabetical order of the
    // map.
    for (const QString &raison : r.Raisons)
        ++parRaison[raison];
    for (auto it = parRaison.cbegin(); it != parRaison.cend(); ++it)
        texte += QStringLiteral("\n%1 : %2")
                     .arg(it.key(), Compte(it.value(), QStringLiteral("fichier"),
                                           QStringLiteral("fichiers")));
    return texte;
}

// The last copy in a few words, for the copy panel: "2 fichiers copiés, 1 sous un nouveau
// nom."
QString ResumeCopie(const TOnFinTraitement &r) {
    // The number copied is always given, even when it is zero; the other parts appear only when
    // they are not empty, to keep the panel's label short.
    QStringList parties{Compte(r.Copies.size(), QStringLiteral("fichier copié"),
                               QStringLiteral("fichiers copiés"))};
    if (!r.NomsChanges.isEmpty())
        parties << QStringLiteral("%1 sous un nouveau nom").arg(r.NomsChanges.size());
    if (!r.Ignores.isEmpty())
        parties << Compte(r.Ignores.size(), QStringLiteral("ignoré"), QStringLiteral("ignorés"));
    if (!r.Echecs.isEmpty())
        parties << QStringLiteral("%1 en échec").arg(r.Echecs.size());
    if (!r.NonTraites.isEmpty())
        parties << Compte(r.NonTraites.size(), QStringLiteral("non traité"),
                          QStringLiteral("non traités"));
    return parties.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// The sources a job did not copy, each with why, for the check's list.
QStringList SourcesNonCopiees(const TOnFinTraitement &r) {
    // Failed sources come first with their recorded reason, or a general one if none was recorded,
    // then those the job did not reach. Files passed over are not listed, as they are not losses.
    QStringList lignes;
    for (const QString &source : r.Echecs)
        lignes << source + QStringLiteral(" : ") +
                      r.Raisons.value(source, QStringLiteral("Copie impossible"));
    for (const QString &source : r.NonTraites)
        lignes << source + QStringLiteral(" : Non copié, la copie s'est arrêtée avant lui");
    return lignes;
}

} // namespace

// Wires the copy menu by object name, so renaming an action in the interface sends it to the last
// branch, which greys it. It also prepares the timer that drives the check, and so must run before
// any check.
void TFen_VisuApercus::CreerCopie() {
    // Items of later copy kinds stay visible but do nothing until they exist.
    for (QAction *a : PopupMenuCopier->actions()) {
        if (a->objectName() == QLatin1String("CopieAvancee1"))
            connect(a, &QAction::triggered, this, [this] {
                // The marks are read when the entry is chosen, not when the menu is wired.
                OuvrirCopieAvancee(false, FichiersMarques().join(QLatin1Char('\n')),
                                   ListeMarques->TailleFichiersMarques());
            });
        else if (a->objectName() == QLatin1String("CopieSimple1"))
            connect(a, &QAction::triggered, this, &TFen_VisuApercus::OuvrirCopieSimple);
        else if (a->objectName() == QLatin1String("VerificationCopie1"))
            connect(a, &QAction::triggered, this, &TFen_VisuApercus::OuvrirVerificationCopie);
        else {
            a->setEnabled(false);
            a->setToolTip(QStringLiteral("Pas encore disponible"));
        }
    }
    // Qt menus do not show the tooltips of their actions unless asked to.
    PopupMenuCopier->setToolTipsVisible(true);
    TimerEtapesControle = new QTimer(this);
    TimerEtapesControle->setObjectName(QStringLiteral("TimerEtapesControle"));
    // An interval of 0 fires on each pass of the event loop, so the check advances without a
    // thread while the window still answers, its interrupt button included.
    TimerEtapesControle->setInterval(0);
    connect(TimerEtapesControle, &QTimer::timeout, this, &TFen_VisuApercus::EtapeControleCopie);
}

void TFen_VisuApercus::Bt_CopierClick() {
    // A marks list not yet created is treated like an empty one: no menu opens.
    if (!ListeMarques || ListeMarques->Nombre() == 0)
        return;
    // The menu is placed from the button that was clicked. sender() is null when the method is
    // called directly, and a hidden widget would give a useless position, so a visible copy button
    // is then taken instead.
    auto *source = qobject_cast<QWidget *>(sender());
    if (!source || !source->isVisible())
        source = Tb_Bt_Copier->isVisible() ? static_cast<QWidget *>(Tb_Bt_Copier)
                                           : static_cast<QWidget *>(Bt_Copier);
    hoteMenuCopie_ = FenetreHote();
    PopupMenuCopier->popup(source->mapToGlobal(QPoint(0, 0)) - QPoint(150, 0));
}

// Gathers what the copy window needs from this one. The settings are read now, so a later change
// in the preferences does not reach a window already open; the functions act on the main window
// when called, and hold its bare pointer, so the context must not outlive it.
vistarel::copie::TContexteCopie TFen_VisuApercus::ContexteCopie() {
    vistarel::copie::TContexteCopie c;
    c.RawExtensions = Lignes(RawExtensions);
    c.ExtensionsPhotos = Lignes(TypePhotosAAfficher);
    c.ExtensionsVideos = Lignes(TypeVideosAAfficher);
    c.TraiterRAW = TraiterRAW->isChecked();
    c.CreerPIV = EnregistrerPIV->isChecked();
    c.AfficheRepertoireDestination = AfficheRepertoireDestination->isChecked();
    // Lent only: the main window keeps ownership of the storage.
    c.Stockage = stockage_.get();
    // Emptying the list is not enough, the thumbnails of the page must drop their marks as well.
    c.EffacerListe = [this] {
        ListeMarques->Vider();
        ActualiserMarquesPage();
    };
    c.MettreEnFile = [this](QThread *job, const QString &nom) { MettreEnFileCopie(job, nom); };
    c.OuvrirDossier = [this](const QString &dossier) { TrouveFichier(dossier, false); };
    // Questions and messages belong to the copy window while it is shown (it stays on top),
    // else to the window the user works in.
    auto parent = [this]() -> QWidget * {
        // Looked up at each question and not once for all, since the active window can change
        // between two calls.
        QWidget *modale = QApplication::activeModalWidget();
        return modale ? modale : FenetreHote();
    };
    c.Question = [parent](const QString &texte, const QStringList &boutons) {
        TPageDialogues q(parent());
        // value() gives an empty text for a button that the caller did not supply, so lists of one
        // or two buttons are accepted.
        q.setTexte(texte);
        q.setBouton1(boutons.value(0));
        q.setBouton2(boutons.value(1));
        q.setBouton3(boutons.value(2));
        // The answer is the button's rank, starting at 1. Any reply other than yes or no counts as
        // the third button when there are three, and otherwise as 0, which a caller with two
        // buttons can tell from both of them.
        switch (q.ShowModal()) {
        case ReponseModale::Oui:
            return 1;
        case ReponseModale::Non:
            return 2;
        default:
            return boutons.size() >= 3 ? 3 : 0;
        }
    };
    c.Message = [parent](const QString &texte) { AfficherMessage(parent(), texte); };
    c.Planifier = [horloge = horloge_](qint64 delai, QObject *contexte,
                                       std::function<void()> action) {
        return horloge->Planifier(delai, contexte, std::move(action));
    };
    c.Annuler = [horloge = horloge_](int id) { horloge->Annuler(id); };
    return c;
}

// The path shared by all the ways of opening the copy window. It blocks until the window is
// closed, and remplir is called once before that, inside this call, which is why the callers'
// lambdas may capture their locals by reference.
void TFen_VisuApercus::OuvrirFenetreCopie(const std::function<void(TFen_Enregistrement &)> &remplir,
                                          const QString &titre, QWidget *hote) {
    if (!hote)
        hote = FenetreHote();
    // Raised for as long as the window exists. The inner block destroys the window before the flag
    // is lowered.
    ignorerArbre_ = true;
    {
        TFen_Enregistrement fenetre(ContexteCopie(), hote);
        fenetre.AfficherBoutonsRaw(TraiterRAW->isChecked());
        remplir(fenetre);
        // Set after remplir, so a title given by the caller wins over one set while filling; an
        // empty title leaves the window's own.
        if (!titre.isEmpty())
            fenetre.setWindowTitle(titre);
        // Called once the fields are filled, so that it works on their final values.
        fenetre.EdRacineChange();
        // Before exec(), which blocks. The window is a local, so a listener must not keep the
        // pointer after it closes.
        emit FenetreCopieOuverte(&fenetre);
        fenetre.exec();
    }
    ignorerArbre_ = false;
}

// Expects the paths in one string, separated by line breaks. The size is passed on as received and
// is not recomputed from the files, so both must come from the same selection.
void TFen_VisuApercus::OuvrirCopieAvancee(bool effacerSansDemander, const QString &fichiers,
                                          std::int64_t taille) {
    if (fichiers.isEmpty())
        return;
    // Empty parts are dropped, so a doubled or final line break does not inflate the number shown
    // in the title.
    const QStringList liste = fichiers.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    OuvrirFenetreCopie(
        [&](TFen_Enregistrement &f) {
            f.EffacerListeSansDemander = effacerSansDemander;
            f.LesPhotosACopier = liste;
            f.setLaTailleFichiersMarques(taille);
        },
        QStringLiteral("Copier %1 fichiers, Photos ou Vidéos.").arg(liste.size()));
}

void TFen_VisuApercus::Bt_ExtrairePhotosZipClick() {
    // Taken before the file dialog opens, so the copy window belongs to the same window as the
    // dialog did.
    QWidget *hote = FenetreHote();
    QFileDialog d(hote, QStringLiteral("Sélectionnez le fichier Zip contenant les photos"));
    d.setDefaultSuffix(QStringLiteral("zip"));
    DefinirFiltres(d, QStringLiteral("Fichiers Zip (*.zip);;Tous fichiers (*)"));
    d.setFileMode(QFileDialog::ExistingFile);
    // Cancelling ends here, before any copy window is created.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return;
    OuvrirFenetreCopie(
        [&](TFen_Enregistrement &f) { f.setLeFichierZip(d.selectedFiles().first()); }, QString(),
        hote);
}

void TFen_VisuApercus::OuvrirExtractionZip(const QString &fichierZip) {
    OuvrirFenetreCopie([&](TFen_Enregistrement &f) { f.setLeFichierZip(fichierZip); }, QString());
}

// --- The queue and the copy display ---

void TFen_VisuApercus::TimerLanceurCopiesTimer() {
    // Stopped first, so each start of the timer gives a single attempt to launch the head of the
    // queue.
    TimerLanceurCopies->stop();
    if (ListeThreadsCopie.isEmpty())
        return;
    QThread *job = ListeThreadsCopie.first().Thread;
    // When the head is already running, a newly queued job waits behind it. A head that has
    // finished but is not yet removed must not be started again, since start() would run its
    // thread a second time.
    if (!job || job->isRunning() || job->isFinished())
        return;
    Lb_InfosCopie->setText(QStringLiteral("Copie en cours"));
    Bt_InfosCopie->setEnabled(true);
    Bt_InfosCopie->setText(QStringLiteral("Interrompre la copie"));
    // Equal bounds of 0 make a progress bar show a busy animation. FinDeCopiePhotos also reads
    // this maximum of 0 as the sign that the display is still active.
    ActivityIndicator1->setRange(0, 0);
    job->start();
}

void TFen_VisuApercus::Bt_InfosCopieClick() {
    // The job at the head of the queue is the running one; it stops between files (or
    // between chunks of a large file), never by killing its thread.
    if (ListeThreadsCopie.isEmpty())
        return;
    // Only asks for the stop. The button is then disabled against repeated clicks, and the display
    // returns to rest when the job reports or its thread finishes.
    ArreterTravailCopie(ListeThreadsCopie.first().Thread);
    Bt_InfosCopie->setText(QStringLiteral("Interruption en cours..."));
    Bt_InfosCopie->setEnabled(false);
}

void TFen_VisuApercus::AfficherProgressionCopie(int pourcentage, const QString &texte) {
    ProgressBarCopieEnCours->setFormat(QStringLiteral("%p% Copiés"));
    // Keeps the value within the bar's range: 104 is shown as 100.
    ProgressBarCopieEnCours->setValue(std::clamp(pourcentage, 0, 100));
    Lb_InfosCopie->setText(texte);
}

// Puts the copy panel in its resting state. A disabled button together with a maximum other than 0
// is what FinDeCopiePhotos recognises as rest, so the two must stay in step.
void TFen_VisuApercus::CopieAuRepos() {
    Bt_InfosCopie->setEnabled(false);
    Bt_InfosCopie->setText(QStringLiteral("Pas de copie en cours"));
    ProgressBarCopieEnCours->setValue(0);
    ProgressBarCopieEnCours->setFormat(QString());
    // A range that is not empty ends the busy animation, and the value 0 leaves the bar blank.
    ActivityIndicator1->setRange(0, 1);
    ActivityIndicator1->setValue(0);
    Lb_InfosCopie->setText(QStringLiteral("Pas de copie en cours"));
}

// Adds the job at the end of the queue and connects it before its thread can start, so no signal
// is missed. From here on the main window owns the job: FinDeCopiePhotos deletes it.
void TFen_VisuApercus::MettreEnFileCopie(QThread *job, const QString &nom) {
    ListeThreadsCopie << TTravailCopie{nom, job};
    DernierThreadCopie = job;
    // Only photo copy jobs report progress and an account of their work. For another kind of
    // thread the cast gives null, and its end alone is followed.
    if (auto *copie = qobject_cast<TThreadCopierPhotos *>(job)) {
        connect(copie, &TThreadCopierPhotos::Progression, this,
                [this](const vistarel::copie::TProgressionCopie &etat) {
                    AfficherProgressionCopie(etat.Pourcentage, etat.Texte());
                });
        connect(copie, &TThreadCopierPhotos::FinTraitement, this,
                &TFen_VisuApercus::AnnonceFinDeCopiePhotos);
    }
    // The window is the context, so the call is made in the window's thread, where widgets may be
    // touched, and is dropped if the window no longer exists.
    connect(job, &QThread::finished, this, [this, job] { FinDeCopiePhotos(job); });
    ProgressBarCopieEnCours->setValue(0);
    ProgressBarCopieEnCours->setFormat(QStringLiteral("%p% Copiés"));
    // The job is the user's copy from now on, even before its thread starts.
    Lb_InfosCopie->setText(QStringLiteral("Copie en cours"));
    Bt_InfosCopie->setEnabled(true);
    Bt_InfosCopie->setText(QStringLiteral("Interrompre la copie"));
    Trace(QStringLiteral("Thread chargé"));
    // The job is started by the timer and not here, so the caller gets control back first.
    TimerLanceurCopies->start();
}

// Both ways are requests that the job must notice by itself, so the thread may still be running on
// return. A null job fails the cast and then the second test, and nothing happens.
void TFen_VisuApercus::ArreterTravailCopie(QThread *job) {
    if (auto *copie = qobject_cast<TThreadCopierPhotos *>(job))
        copie->Arreter();
    else if (job)
        job->requestInterruption();
}

// Receives the job's account, keeps it for the check and updates the panel. With the check turned
// off and nothing unusual to tell, no timer is started and the summary in the panel is the only
// announcement.
void TFen_VisuApercus::AnnonceFinDeCopiePhotos(const TOnFinTraitement &rapport) {
    // Kept whole because the timer fires later, when the signal's argument is gone.
    DernierRapportCopie = rapport;
    ControleJPGOk = rapport.JPGOk;
    ControleRAWOk = rapport.RAWOk;
    ControleRAWDemandes = rapport.RAWDemandes;
    ListeControleJPEG = rapport.ListeJPEG;
    ListeControleRAW = rapport.ListeRAW;
    // The check runs when it is wanted; a copy that failed, was stopped, passed files over or
    // gave them new names is told anyway.
    if (VerifierCopieFichiers->isChecked() || !rapport.JPGOk || !rapport.RAWOk ||
        !rapport.Termine || !rapport.NomsChanges.isEmpty() || !rapport.Ignores.isEmpty())
        TimerControleCopie->start();
    // Must come before the summary, because it writes its own text in the same label.
    CopieAuRepos();
    // The copy panel keeps the last copy's account until the next one.
    Lb_InfosCopie->setText(QStringLiteral("Pas de copie en cours\nDernière copie : ") +
                           ResumeCopie(rapport));
}

// Runs at the end of any job, with or without a report. When the report has already put the
// display to rest, the final test is false, and so the summary it left in the label is not erased.
void TFen_VisuApercus::FinDeCopiePhotos(QThread *job) {
    for (int i = 0; i < ListeThreadsCopie.size(); ++i)
        if (ListeThreadsCopie[i].Thread == job) {
            ListeThreadsCopie.removeAt(i);
            break;
        }
    // Cleared only if it still designates this job; a job queued later has replaced it and must
    // stay.
    if (DernierThreadCopie == job)
        DernierThreadCopie = nullptr;
    // Deferred, because this runs in answer to the job's own signal.
    job->deleteLater();
    // A report that never came (a job that died) still returns the display to rest.
    if (Bt_InfosCopie->isEnabled() || ActivityIndicator1->maximum() == 0)
        CopieAuRepos();
}

// --- The check ---

void TFen_VisuApercus::TimerControleCopieTimer() {
    // One run per start, like the launcher's timer.
    TimerControleCopie->stop();
    // controle_ stays set after the last file is checked, until the user closes the page, so the
    // results on screen are not replaced while being read.
    if (controle_) {
        // A check is shown: the newer report's turn comes when the user leaves it.
        controleEnAttente_ = true;
        return;
    }
    // Works on its own copy, so a report arriving during the check cannot change the figures being
    // shown.
    rapportControle_ = DernierRapportCopie;
    // With the check turned off, the timer was started only because there is something to tell: a
    // message box is enough and the check page is not opened.
    if (!VerifierCopieFichiers->isChecked()) {
        AnnoncerBilanSansControle();
        return;
    }
    FinControlCopie = false;
    Bt_ResultCopieFermer->setEnabled(true);
    // Bt_ResultCopieFermerClick enables it again, so the selection commands are out of reach as
    // long as the check page is open.
    Panel_BoutonsSelection->setEnabled(false);
    PageControl1->setCurrentWidget(PageControle);
    ControlerCopie();
}

void TFen_VisuApercus::AnnoncerBilanSansControle() {
    const TOnFinTraitement &b = rapportControle_;
    // Only these two results choose the heading and the icon. Renamed files or files passed over
    // can therefore appear under a heading saying that all was copied, and the account appended
    // below mentions them.
    const bool ok = b.JPGOk && b.RAWOk;
    QString texte;
    if (ok)
        texte = QStringLiteral("Toutes les copies des photos et/ou vidéos ont été faites.");
    else {
        texte = b.JPGOk ? QStringLiteral("Les copies des photos et/ou vidéos ont été faites\n")
                        : QStringLiteral("Les copies des photos et/ou vidéos n'ont pas toutes été "
                                         "faites\n");
        // Nothing is said of the RAW files when the copy did not ask for them.
        if (b.RAWDemandes)
            texte += b.RAWOk ? QStringLiteral("Les copies des RAW ont été faites\n")
                             : QStringLiteral("Les copies des RAW n'ont pas toutes été faites\n");
    }
    texte += TexteBilanCopie(b);
    // Stored before the box opens, since exec() does not return until the user closes it.
    DernierBilanCopie = texte;
    QMessageBox m(ok ? QMessageBox::NoIcon : QMessageBox::Warning, QStringLiteral("Vistarel"),
                  QStringLiteral("Copie des photos et des vidéos"), QMessageBox::Ok, this);
    m.setInformativeText(texte);
    Trace(texte);
    m.exec();
}

// Prepares the page and the check, then returns at once. The files themselves are examined by
// EtapeControleCopie at each tick of the timer.
void TFen_VisuApercus::ControlerCopie() {
    Lb_ControleCopieEnCours->setText(QStringLiteral("Contrôle de la copie en cours..."));
    Bt_ResultCopieFermer->setEnabled(false);
    const auto listes = vistarel::copie::ListesAControler(
        rapportControle_.ListeJPEG, rapportControle_.ListeRAW, rapportControle_.TaillesAttendues);
    controle_ = std::make_unique<TControleCopie>(listes.Photos, listes.Raws);
    // At least 1, because with nothing to check a range of 0 to 0 would show the busy animation.
    ProgressControleCopie->setRange(0, std::max(1, controle_->Total()));
    ProgressControleCopie->setValue(0);
    ProgressControleCopie->show();
    Bt_InterrompreControleCopie->setEnabled(true);
    Bt_InterrompreControleCopie->setText(QStringLiteral("Interrompre le contrôle de copie."));
    Bt_InterrompreControleCopie->show();
    // Lowered before the first step, or the interruption of an earlier check would stop this one
    // immediately.
    InterrompreControleCopie = false;
    ListBoxJPEG->clear();
    ListBoxRAW->clear();
    // Also shown when no written file has to be checked but some sources failed or were not
    // reached, since the result must then name them.
    Lb_erreurcopieJPEG->setVisible(controle_->PhotosTotal() > 0 ||
                                   !rapportControle_.Echecs.isEmpty() ||
                                   !rapportControle_.NonTraites.isEmpty());
    Lb_erreurcopieRAW->setVisible(controle_->RawTotal() > 0);
    ListBoxRAW->setVisible(controle_->RawTotal() > 0);
    Lb_erreurcopieJPEG->clear();
    Lb_erreurcopieRAW->clear();
    TimerEtapesControle->start();
}

void TFen_VisuApercus::EtapeControleCopie() {
    // Covers a tick arriving when no check exists any more.
    if (!controle_) {
        TimerEtapesControle->stop();
        return;
    }
    // The button only raises the flag, which takes effect here, between two steps.
    if (InterrompreControleCopie)
        controle_->Interrompre();
    // The error lists only grow, so their sizes before the step tell what is new: with 3 errors
    // before and 5 after, mid(3) adds the last two and the list boxes get no duplicates.
    const int photosAvant = int(controle_->PhotosEnErreur().size());
    const int rawAvant = int(controle_->RawEnErreur().size());
    // At 25 files a step, 60 files are examined as 25, 25 and 10, with the window answering in
    // between.
    const bool fini = controle_->Avancer(kFichiersParEtape);
    ListBoxJPEG->addItems(controle_->PhotosEnErreur().mid(photosAvant));
    ListBoxRAW->addItems(controle_->RawEnErreur().mid(rawAvant));
    ProgressControleCopie->setValue(controle_->Faits());
    if (fini) {
        // Stopped before the results are written, so they are written once.
        TimerEtapesControle->stop();
        TerminerControleCopie();
    }
}

// Turns the check and the job's report into one verdict for the photos and one for the RAW files.
// It needs controle_ and leaves it in place, because its presence tells the timer that the page is
// still being read.
void TFen_VisuApercus::TerminerControleCopie() {
    const TControleCopie &c = *controle_;
    const TOnFinTraitement &b = rapportControle_;
    // Sources the job could not copy or did not reach are not copied, whatever the files
    // written say.
    const QStringList nonCopiees = SourcesNonCopiees(b);
    ListBoxJPEG->addItems(nonCopiees);
    // Adds what the check found to what the job itself gave up: 2 bad copies and 3 sources not
    // copied are announced as 5.
    const int nPhotos = int(c.PhotosEnErreur().size() + nonCopiees.size());
    const int nRaw = int(c.RawEnErreur().size());
    // An interrupted check has examined fewer files than its total, and must then not claim that
    // all were copied.
    const bool photosToutes = c.PhotosControlees() == c.PhotosTotal();
    const bool rawToutes = c.RawControles() == c.RawTotal();

    // The order of the cases matters, the most serious first: errors found, then an interrupted
    // check, then a job that declares itself incomplete, then renamed copies. Full success is
    // announced only when none of these applies.
    if (nPhotos > 0)
        Lb_erreurcopieJPEG->setText(
            QStringLiteral("Il semble que %1 photos ou vidéos n'aient pas été copiées.")
                .arg(nPhotos));
    else if (!photosToutes)
        Lb_erreurcopieJPEG->setText(
            QStringLiteral("Contrôle interrompu : %1 photos ou vidéos contrôlées sur %2, sans "
                           "erreur.")
                .arg(c.PhotosControlees())
                .arg(c.PhotosTotal()));
    else if (!b.JPGOk)
        Lb_erreurcopieJPEG->setText(
            QStringLiteral("Les copies des photos et/ou vidéos n'ont pas toutes été faites"));
    else if (!b.NomsChanges.isEmpty()) {
        // Copied, but not under their own names: said, never "no error".
        const qsizetype n = b.NomsChanges.size();
        Lb_erreurcopieJPEG->setText(
            n == 1 ? QStringLiteral("Toutes les photos ou vidéos ont été copiées, une sous un "
                                    "nouveau nom : son nom était déjà pris dans la destination.")
                   : QStringLiteral("Toutes les photos ou vidéos ont été copiées, %1 sous un "
                                    "nouveau nom : leur nom était déjà pris dans la destination.")
                         .arg(n));
        // A list can scroll, so it takes up to 1000 names, where the text of the account stops at
        // 10.
        ListBoxJPEG->addItems(CopiesRenommees(b, 1000));
    } else {
        Lb_erreurcopieJPEG->setText(QStringLiteral("Toutes les photos ou vidéos ont été copiées."));
        ListBoxJPEG->addItem(QStringLiteral("Pas d'erreur de copie des photos et/ou des vidéos"));
    }
    // The second condition covers RAW files that were asked for but not all copied, with none to
    // check. ControlerCopie has hidden the label and the list in that case, hence the calls to
    // show().
    if (c.RawTotal() > 0 || (b.RAWDemandes && !b.RAWOk)) {
        Lb_erreurcopieRAW->show();
        ListBoxRAW->show();
        // The same order as for the photos, without the renamed copies, which are told with the
        // photos.
        if (nRaw > 0)
            Lb_erreurcopieRAW->setText(
                QStringLiteral("Il semble que %1 RAW n'aient pas été copiées.").arg(nRaw));
        else if (!rawToutes)
            Lb_erreurcopieRAW->setText(
                QStringLiteral("Contrôle interrompu : %1 RAW contrôlées sur %2, sans erreur.")
                    .arg(c.RawControles())
                    .arg(c.RawTotal()));
        else if (!b.RAWOk)
            Lb_erreurcopieRAW->setText(
                QStringLiteral("Les copies des RAW n'ont pas toutes été faites"));
        else {
            Lb_erreurcopieRAW->setText(QStringLiteral("Toutes les RAW ont été copiées."));
            ListBoxRAW->addItem(QStringLiteral("Pas d'erreur de copie des RAW"));
        }
    }
    // The account begins with a line break, so it falls below this heading.
    Label2->setText(QStringLiteral("Opération de copie des photos : ") + TexteBilanCopie(b));
    Lb_ControleCopieEnCours->setText(QStringLiteral("Contrôle terminé."));
    // Closing was blocked since the start of the check, and is possible again now that the results
    // are complete.
    Bt_ResultCopieFermer->setEnabled(true);
    Bt_InterrompreControleCopie->hide();
    ProgressControleCopie->hide();
}

// Does not stop the timer: the next step passes the request to the check, and the normal end then
// shows what was examined so far.
void TFen_VisuApercus::Bt_InterrompreControleCopieClick() {
    InterrompreControleCopie = true;
    Bt_InterrompreControleCopie->setEnabled(false);
    Bt_InterrompreControleCopie->setText(QStringLiteral("Interruption en cours..."));
}

void TFen_VisuApercus::Bt_ResultCopieFermerClick() {
    FinControlCopie = true;
    TimerEtapesControle->stop();
    // This is what lets another check begin: as long as controle_ is set, TimerControleCopieTimer
    // only puts new reports on hold.
    controle_.reset();
    Bt_ResultCopieFermer->setEnabled(false);
    Panel_BoutonsSelection->setEnabled(true);
    PageControl1->setCurrentIndex(0);
    Panel_BoutonsSelection->show();
    // A report came while this check was shown. Its turn goes through the timer again, which finds
    // controle_ empty and takes the latest report.
    if (controleEnAttente_) {
        controleEnAttente_ = false;
        TimerControleCopie->start();
    }
}
