// The advanced selection window opened from the main window ("Sélection avancée..." and the
// thumbnail area's "Sélections Avancées..."): it reads the page, the folder and the shown
// types here, and marks through the marked list.
#include "browser/main_window/fen_visu_apercus.h"

#include "browser/marking/fen_selection_avancee.h"
#include "browser/marking/fichier_photo.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/modele_dossiers.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTreeView>

namespace {

// Lets the advanced selection dialog work on the main window without knowing it.
// SelectionAvanceeClick wraps the window in this adapter, passes it to the dialog and, once the
// dialog has closed, has the marked sizes read again and the page redrawn. The adapter keeps only
// a reference, so it must not outlive the window, and the lists it returns are copies the dialog
// can hold without touching the page.
class CibleFenetrePrincipale final : public TCibleSelection {
public:
    explicit CibleFenetrePrincipale(TFen_VisuApercus &f) : f_(f) {}

    // Frames without a file are skipped, so the result can be shorter than the page has frames,
    // and an index in it is not a frame number.
    QList<vistarel::browser::TFaitsPhoto> FaitsPage() const override {
        QList<vistarel::browser::TFaitsPhoto> faits;
        for (TApercuImage *apercu : std::as_const(f_.ListeDesAppercus))
            if (!apercu->FichierImage().isEmpty())
                faits.append({apercu->FichierImage(), apercu->Appareil(), apercu->Largeur(),
                              apercu->Hauteur(), DatePriseDeVue(apercu->ExifData())});
        return faits;
    }
    QStringList FichiersDossier() const override { return f_.FileList; }
    QStringList TypesAffiches() const override { return f_.TypeFichiersAAfficher; }
    bool ViderMarques() override {
        f_.PremierClick = false;
        f_.ListeMarques->Vider();
        // Success is read back from the count, not assumed from the call.
        return f_.ListeMarques->Nombre() == 0;
    }
    // Counts only what this call adds: a file already marked or refused by Ajouter goes into
    // neither total. With three files, one of them already marked and the others of 100 and 50
    // bytes, it returns 150 and sets nombre to 2. The count is optional, as nombre may be null.
    std::int64_t Marquer(const QStringList &fichiers, int *nombre) override {
        std::int64_t octets = 0;
        int n = 0;
        for (const QString &fichier : fichiers) {
            if (f_.ListeMarques->Contient(fichier))
                continue;
            const qint64 taille = vistarel::browser::TailleFichierOuZero(fichier);
            if (f_.ListeMarques->Ajouter(fichier, taille)) {
                octets += taille;
                ++n;
            }
        }
        if (nombre)
            *nombre = n;
        // The frames of the page show their marks at once.
        for (TApercuImage *apercu : std::as_const(f_.ListeDesAppercus))
            if (!apercu->FichierImage().isEmpty())
                apercu->setFichierImage(apercu->FichierImage());
        return octets;
    }

private:
    TFen_VisuApercus &f_;
};

} // namespace

void TFen_VisuApercus::BrancherSelectionAvancee() {
    // Actions are found by their visible text, so the literals below must equal it exactly, with
    // the "&" and the dots; a reworded action is left unconnected without an error.
    // Qt::UniqueConnection keeps a second call from opening the window twice per click.
    const auto brancher = [this](const QList<QAction *> &actions, const QString &texte) {
        for (QAction *action : actions)
            if (action->text() == texte)
                connect(action, &QAction::triggered, this, &TFen_VisuApercus::SelectionAvanceeClick,
                        Qt::UniqueConnection);
    };
    if (auto *menu = menuBar()->findChild<QMenu *>(QStringLiteral("MenuSelection")))
        brancher(menu->actions(), QStringLiteral("Sélection avancée..."));
    brancher(Panel2->actions(), QStringLiteral("Sélections &Avancées..."));
}

void TFen_VisuApercus::SelectionAvanceeClick() {
    // Declared before the dialog, so it is destroyed after the dialog that uses it.
    CibleFenetrePrincipale cible(*this);
    TFen_SelectionAvancee fenetre(cible, this);
    fenetre.RestaurerReglages(StockageIni());
    // The folder of the tree search starts as the folder shown.
    QString dossier = DossierAffiche();
    if (dossier.isEmpty())
        dossier = ModeleArborescence->filePath(MonShellTreeView1->currentIndex());
    fenetre.setRepertoire(dossier);
    fenetre.setElementsCopies({LesElementsRecherche.Appareil, LesElementsRecherche.Date,
                               LesElementsRecherche.Nom, LesElementsRecherche.L,
                               LesElementsRecherche.H});
    // Sent before ShowModal so that receivers get the window before it runs. The pointer is to a
    // local object and is dead once this method returns.
    emit FenetreSelectionAvanceeOuverte(&fenetre);
    fenetre.ShowModal();
    fenetre.EnregistrerReglages(StockageIni());
    ListeMarques->RelireTailles();
    MAJ_Affichage();
}
