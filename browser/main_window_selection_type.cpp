// Marking by type ("S +") and unmarking by type ("D +"): photos, videos or both, on the page
// or in the whole folder. The photo and video types are the extensions of the preferences.
#include "browser/fen_visu_apercus.h"

#include "app/utilitaires.h"
#include "browser/apercu_image.h"
#include "browser/liste_marques.h"
#include "browser/selections.h"

#include <QCommandLinkButton>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// `Annuler` is both the answer of its own link and the default, so closing the dialog and pressing
// that link end the same way for the caller.
enum class ChoixType { Annuler, Photos, Videos, Tous };

// `repertoire` is true for the whole folder and false for the current page.
struct ReponseType {
    ChoixType choix = ChoixType::Annuler;
    bool repertoire = false;
};

// Each link closes the dialog at once with its type; the page or folder scope is read from the
// radio buttons afterwards.
ReponseType DemanderSelectionParType(QWidget *parent) {
    QDialog dialogue(parent);
    dialogue.setObjectName(QStringLiteral("SelectionParType"));
    dialogue.setWindowTitle(QStringLiteral("Vistarel V6"));
    auto *colonne = new QVBoxLayout(&dialogue);
    auto *titre = new QLabel(QStringLiteral("Sélection par type"), &dialogue);
    QFont gras = titre->font();
    gras.setBold(true);
    gras.setPointSize(gras.pointSize() + 2);
    titre->setFont(gras);
    colonne->addWidget(titre);
    colonne->addWidget(
        new QLabel(QStringLiteral("Choisissez le type de fichier à sélectionner :"), &dialogue));
    auto *page = new QRadioButton(QStringLiteral("Sélection sur la page"), &dialogue);
    page->setObjectName(QStringLiteral("SelectionPage"));
    auto *repertoire = new QRadioButton(QStringLiteral("Sélection sur le répertoire"), &dialogue);
    repertoire->setObjectName(QStringLiteral("SelectionRepertoire"));
    // The two radio buttons share a parent, so Qt makes them exclusive; checking this one makes
    // the page the default scope.
    page->setChecked(true);
    colonne->addWidget(page);
    colonne->addWidget(repertoire);
    ReponseType reponse;
    const std::pair<ChoixType, std::pair<QString, QString>> liens[] = {
        {ChoixType::Photos,
         {QStringLiteral("Les photos"), QStringLiteral("Tous les fichiers de type photo.")}},
        {ChoixType::Videos,
         {QStringLiteral("Les vidéos"), QStringLiteral("Tous les fichiers de type vidéo.")}},
        {ChoixType::Tous,
         {QStringLiteral("Les photos et les vidéos"), QStringLiteral("Tous les fichiers.")}},
        {ChoixType::Annuler,
         {QStringLiteral("Annuler"), QStringLiteral("Annuler le demande de sélection.")}},
    };
    for (const auto &[choix, textes] : liens) {
        auto *lien = new QCommandLinkButton(textes.first, textes.second, &dialogue);
        lien->setObjectName(textes.first);
        colonne->addWidget(lien);
        // `reponse` is captured by reference and outlives the modal `exec()` below; `choix` is
        // copied because a C++17 lambda cannot capture a structured binding directly.
        QObject::connect(lien, &QCommandLinkButton::clicked, &dialogue,
                         [&dialogue, &reponse, choix = choix] {
                             reponse.choix = choix;
                             dialogue.accept();
                         });
    }
    auto *pied = new QLabel(QStringLiteral("Definition des types de fichiers : les fichiers "
                                           "photos ou vidéos sont ceux dont vous avez donné les "
                                           "extensions dans les préférences. Idem pour la video."),
                            &dialogue);
    pied->setWordWrap(true);
    colonne->addWidget(pied);
    // Escape or the close button yields a default answer, whose `Annuler` stops the caller.
    if (dialogue.exec() != QDialog::Accepted)
        return {};
    reponse.repertoire = repertoire->isChecked();
    return reponse;
}

} // namespace

// The direction comes from `sender()`: any origin other than `Bt_DeselectionPlus` marks. Folder
// scope works on the marked list and then updates the page, while page scope goes through the
// thumbnails themselves.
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
        // The folder scope filters `FileList`, so it also reaches files that have no thumbnail on
        // the current page.
        const QStringList fichiers = vistarel::browser::FichiersDeType(FileList, extensions);
        if (marquer) {
            ListeMarques->AjouterTous(fichiers);
        } else {
            for (const QString &f : fichiers)
                ListeMarques->Retirer(f);
        }
        // The list was changed without going through the thumbnails, so their marks have to be
        // brought in line with it.
        ActualiserMarquesPage();
        return;
    }
    // `std::as_const` keeps the range loop from detaching, and so copying, a shared Qt container.
    for (TApercuImage *apercu : std::as_const(ListeDesAppercus)) {
        const QString f = apercu->FichierImage();
        // Passing a one-file list reuses the folder scope's type rule: a non-empty result means
        // the file has a wanted extension. Thumbnails without a file, or already in the wanted
        // state, are skipped, so the setter runs only for real changes.
        if (!f.isEmpty() && !vistarel::browser::FichiersDeType({f}, extensions).isEmpty() &&
            apercu->PhotoMarquee() != marquer)
            apercu->setPhotoMarquee(marquer);
    }
}
