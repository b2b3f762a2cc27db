// Marking by type ("S +") and unmarking by type ("D +"): photos, videos or both, on the page
// or in the whole folder. The photo and video types are the extensions of the preferences.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/utilitaires.h"
#include "browser/marking/liste_marques.h"
#include "browser/marking/selections.h"
#include "browser/thumbnails/apercu_image.h"

#include "browser/dialogs/dialogue_tache.h"

#include <QPushButton>
#include <QRadioButton>

namespace {

// Marks or unmarks files by extension, for the two buttons that share one slot. The question
// returns a type and a scope; the type becomes a list of extensions, and the scope picks one of
// two paths. The folder path changes the marked list and then refreshes the page, while the page
// path goes through the frames themselves. Cancelling leaves before either path.
enum class ChoixType { Annuler, Photos, Videos, Tous };

struct ReponseType {
    // The default makes an empty ReponseType a cancellation, which is what a dialog closed without
    // a link returns.
    ChoixType choix = ChoixType::Annuler;
    bool repertoire = false;
};

ReponseType DemanderSelectionParType(QWidget *parent) {
    TDialogueTache dialogue(QStringLiteral("SelectionParType"), QStringLiteral("Vistarel V6"),
                            QStringLiteral("Sélection par type"),
                            QStringLiteral("Choisissez le type de fichier à sélectionner :"),
                            parent);
    dialogue.setIcone(QMessageBox::Information);
    QRadioButton *page = dialogue.AjouterChoix(QStringLiteral("SelectionPage"),
                                               QStringLiteral("Sélection sur la page"));
    QRadioButton *repertoire = dialogue.AjouterChoix(QStringLiteral("SelectionRepertoire"),
                                                     QStringLiteral("Sélection sur le répertoire"));
    // The narrower scope is preselected; the folder is taken only if the user asks for it.
    page->setChecked(true);
    dialogue.AjouterLiens({
        {QStringLiteral("Les photos"), QStringLiteral("Tous les fichiers de type photo.")},
        {QStringLiteral("Les vidéos"), QStringLiteral("Tous les fichiers de type vidéo.")},
        {QStringLiteral("Les photos et les vidéos"), QStringLiteral("Tous les fichiers.")},
        {QStringLiteral("Annuler"), QStringLiteral("Annuler la demande de sélection.")},
    });
    dialogue.setPied(QStringLiteral("Définition des types de fichiers"),
                     QStringLiteral("Les fichiers photos ou vidéos sont ceux dont vous avez donné "
                                    "les extensions dans les préférences. Idem pour la video."));
    // Indexed by the position of the clicked link, so it must follow the order given to
    // AjouterLiens: link 1, "Les vidéos", gives Videos. A link added there needs its entry here.
    static constexpr ChoixType choix[] = {ChoixType::Photos, ChoixType::Videos, ChoixType::Tous,
                                          ChoixType::Annuler};
    const int lien = dialogue.Demander();
    // A negative answer has no entry in the table and must be caught before the indexing.
    if (lien < 0)
        return {};
    return {choix[lien], repertoire->isChecked()};
}

} // namespace

// Only Bt_DeselectionPlus as sender unmarks; any other sender, or none at all, marks.
void TFen_VisuApercus::Bt_SelectionPlusClick() {
    // "D +" unmarks what "S +" marks.
    const bool marquer = sender() != Bt_DeselectionPlus;
    const ReponseType reponse = DemanderSelectionParType(this);
    QStringList extensions;
    switch (reponse.choix) {
    case ChoixType::Annuler:
        return;
    case ChoixType::Photos:
        extensions = ExtensionsPhotos;
        break;
    case ChoixType::Videos:
        extensions = ExtensionsVideos;
        break;
    case ChoixType::Tous:
        extensions = ExtensionsPhotos + ExtensionsVideos;
        break;
    }
    if (reponse.repertoire) {
        // FileList also holds the files that have no frame on the current page, so this path works
        // on the marked list, and the visible frames have to be brought into line afterwards by
        // ActualiserMarquesPage.
        const QStringList fichiers = vistarel::browser::FichiersDeType(FileList, extensions);
        if (marquer) {
            ListeMarques->AjouterTous(fichiers);
        } else {
            for (const QString &f : fichiers)
                ListeMarques->Retirer(f);
        }
        ActualiserMarquesPage();
        return;
    }
    // Each file is tested as a list of one, which keeps the type rule identical to that of the
    // folder path. Frames already in the wanted state are left alone: "S +" on a page of 12 photos
    // with 5 marked calls setPhotoMarquee 7 times.
    for (TApercuImage *apercu : std::as_const(ListeDesAppercus)) {
        const QString f = apercu->FichierImage();
        if (!f.isEmpty() && !vistarel::browser::FichiersDeType({f}, extensions).isEmpty() &&
            apercu->PhotoMarquee() != marquer)
            apercu->setPhotoMarquee(marquer);
    }
}
