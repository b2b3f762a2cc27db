// The automatic refresh of the shown folder: the folder is watched while the preference
// "Rafraîchissement automatique" is ticked, and what changed in it, here or by another
// program, reaches the page: new files appear, deleted ones go, a renamed one moves to its
// place with its mark, a file written again shows its new picture and badges. The page number
// and the marks stay. Work files of the program's jobs are not reported by the watch, and a
// report that changes neither the list nor a file of the page reloads nothing. What the
// program's own jobs change reaches the page the same way, at once, ticked or not.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/fichiers_modifies.h"
#include "app/utilitaires.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/liste_dossier.h"
#include "browser/thumbnails/remplissage_page.h"
#include "platform/file_names.h"
#include "platform/folder_watch.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSlider>
#include <QTimer>

namespace {

// A busy window looks again this often until it is free.
constexpr int kAttenteOccupeMs = 400;

} // namespace

void TFen_VisuApercus::CreerSurveillanceDossier() {
    SurveillanceDossier = new vistarel::platform::FolderWatch(this);
    SurveillanceDossier->setObjectName(QStringLiteral("SurveillanceDossier"));
    connect(SurveillanceDossier, &vistarel::platform::FolderWatch::changed, this,
            &TFen_VisuApercus::RafraichirDossier);
    rafraichissementDiffere_ = new QTimer(this);
    rafraichissementDiffere_->setSingleShot(true);
    rafraichissementDiffere_->setInterval(kAttenteOccupeMs);
    connect(rafraichissementDiffere_, &QTimer::timeout, this, [this] {
        if (!nomsModifies_.isEmpty())
            RafraichirDossier({});
    });
    connect(AutorefreshShellTreeView, &QCheckBox::toggled, this,
            &TFen_VisuApercus::SuivreDossierAffiche);
    connect(&AnnonceFichiers(), &TAnnonceFichiers::FichiersModifies, this,
            &TFen_VisuApercus::SuivreFichiersModifies);
}

void TFen_VisuApercus::SuivreFichiersModifies(const QStringList &chemins) {
    if (dossierAffiche_.isEmpty())
        return;
    QSet<QString> noms;
    for (const QString &chemin : chemins) {
        const vistarel::platform::PathInfo info(chemin);
        if (QDir::cleanPath(info.absolutePath()) == dossierAffiche_)
            noms.insert(info.fileName());
    }
    if (!noms.isEmpty())
        RafraichirDossier(noms);
}

void TFen_VisuApercus::SuivreDossierAffiche() {
    if (!SurveillanceDossier)
        return;
    nomsModifies_.clear();
    SurveillanceDossier->watch(AutorefreshShellTreeView->isChecked() ? dossierAffiche_ : QString());
}

void TFen_VisuApercus::RafraichirDossier(const QSet<QString> &noms) {
    nomsModifies_.unite(noms);
    if (nomsModifies_.isEmpty() || dossierAffiche_.isEmpty())
        return;
    // A page fill, a tool window that asked the tree to keep still, an operation under way:
    // the refresh waits for them, and the names keep.
    if (CreateEnCours || ignorerArbre_ || TraitementEnCours ||
        (RemplissagePage && RemplissagePage->EnCours())) {
        rafraichissementDiffere_->start();
        return;
    }
    const QSet<QString> modifies = std::exchange(nomsModifies_, {});
    std::vector<quint64> inodes;
    const auto liste =
        vistarel::browser::ListerFichiersAAfficher(dossierAffiche_, TypeFichiersAAfficher, &inodes);
    if (!liste)
        return; // the folder cannot be read now: the page stays as it is
    const bool memeListe = *liste == FileList && inodes == inodesAffiches_;
    // A file of the page written again (its picture changed) fills the page anew too.
    bool pageTouchee = modifies.contains(QString());
    for (int i = Pointeur; !pageTouchee && i < Pointeur + NbApercus && i < FileList.size(); ++i)
        pageTouchee = modifies.contains(QFileInfo(FileList.at(i)).fileName());
    if (memeListe && !pageTouchee)
        return;
    if (!memeListe) {
        // A marked file that left under one name and came under another with the same inode
        // was renamed: its mark follows it.
        const QSet<QString> nouveaux(liste->cbegin(), liste->cend());
        QHash<quint64, QString> arrivesParInode;
        const QSet<QString> anciens(FileList.cbegin(), FileList.cend());
        for (qsizetype i = 0; i < liste->size() && i < qsizetype(inodes.size()); ++i)
            if (!anciens.contains(liste->at(i)))
                arrivesParInode.insert(inodes[size_t(i)], liste->at(i));
        for (qsizetype i = 0; i < FileList.size() && i < qsizetype(inodesAffiches_.size()); ++i) {
            const QString &ancien = FileList.at(i);
            if (nouveaux.contains(ancien) || !ListeMarques->Contient(ancien))
                continue;
            const auto arrive = arrivesParInode.constFind(inodesAffiches_[size_t(i)]);
            if (arrive != arrivesParInode.cend())
                ListeMarques->Renommer(ancien, *arrive);
        }
    }
    // The same page number, within the folder's new number of pages.
    const int position = PagesBar->value();
    FileList = *liste;
    inodesAffiches_ = std::move(inodes);
    PositionPageMemorisee = position;
    CalculerGrille();
    MAJ_Affichage();
}
