// The main window's commands that make pictures or copies of the marked photos: printing
// them, the contact sheets of the page or of the whole folder (printed, copied to the
// clipboard or saved), and their transfer into the Dropbox folder of the PhotoBox service.
// The long parts run on a worker with a progress window and a stop.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/fichiers.h"
#include "app/messages.h"
#include "app/presse_papier_alpha.h"
#include "app/utilitaires.h"
#include "browser/commands/impression_photos.h"
#include "browser/commands/planche_contact.h"
#include "browser/commands/services_commandes.h"
#include "browser/commands/transfert_photobox.h"
#include "browser/commands/travail_long.h"
#include "browser/dialogs/dialogue_tache.h"
#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"
#include "platform/file_names.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QSet>

namespace {

// One contact sheet of the folder, loaded on the worker, painted on the window's thread.
struct TFeuillePlanche {
    int Numero = 0; // from 1
    QList<TApercuCharge> Charges;
};

} // namespace

Q_DECLARE_METATYPE(TFeuillePlanche)

using vistarel::browser::TTravailLong;
using vistarel::platform::PathInfo;

// --- Printing

void TFen_VisuApercus::Tb_Bt_ImprimerClick() {
    const QStringList marques = FichiersMarques();
    if (marques.isEmpty())
        return;
    const QStringList imprimables = vistarel::browser::FichiersImprimables(marques);
    if (imprimables.isEmpty()) {
        MessageCommande(QString(),
                        QStringLiteral("Aucune des photos sélectionnées ne peut être imprimée : "
                                       "seules les photos JPEG, PNG et BMP s'impriment."),
                        false);
        return;
    }
    ImprimerPhotosWIA(imprimables);
}

namespace {

// "2 photos envoyées à l'impression sur 1 page.", "1 planche contact de 12 photos envoyée à
// l'impression sur 1 page."
QString TexteImpression(int imprimees, int pages,
                        const std::optional<TFen_VisuApercus::TPlanchesAImprimer> &planches) {
    const QString surPages =
        QStringLiteral(" sur ") + Compte(pages, QStringLiteral("page"), QStringLiteral("pages"));
    if (!planches)
        return Compte(imprimees, QStringLiteral("photo envoyée à l'impression"),
                      QStringLiteral("photos envoyées à l'impression")) +
               surPages + QLatin1Char('.');
    return Compte(imprimees, QStringLiteral("planche contact"),
                  QStringLiteral("planches contact")) +
           QStringLiteral(" de ") +
           Compte(planches->Photos, QStringLiteral("photo"), QStringLiteral("photos")) +
           (imprimees > 1 ? QStringLiteral(" envoyées à l'impression")
                          : QStringLiteral(" envoyée à l'impression")) +
           surPages + QLatin1Char('.');
}

} // namespace

void TFen_VisuApercus::ImprimerPhotosWIA(const QStringList &fichiers,
                                         const std::optional<TPlanchesAImprimer> &planches,
                                         const QString &note) {
    if (fichiers.isEmpty())
        return;
    QWidget *hote = FenetreHote();
    auto imprimante = std::make_shared<QPrinter>(QPrinter::HighResolution);
    vistarel::platform::PrintLayout mise;
    if (planches) {
        // A sheet is read as it is shown: one a page, the page turned as the sheet is.
        mise.photosPerPage = 1;
        mise.upright = true;
        imprimante->setPageOrientation(planches->Taille.width() > planches->Taille.height()
                                           ? QPageLayout::Landscape
                                           : QPageLayout::Portrait);
    }
    if (!ServicesCommandes->Impression->ChooseSettings(hote, *imprimante, mise,
                                                       int(fichiers.size())))
        return;
    if (planches)
        mise.upright = true; // whatever layout the dialog offered
    auto rapport = std::make_shared<vistarel::platform::PrintReport>();
    auto *travail = new TTravailLong(hote, QStringLiteral("Imprimer les images"),
                                     QStringLiteral("Impression en cours..."));
    travail->Lancer(
        [imprimante, fichiers, mise, rapport](const TTravailLong::Canal &canal) {
            *rapport = vistarel::platform::PrintPhotos(
                *imprimante, fichiers, mise, vistarel::browser::ChargerPhotoImpression,
                [&canal](int fait, int total) {
                    return canal.Progression(fait, total,
                                             QStringLiteral("Impression de la photo %1 / %2")
                                                 .arg(std::min(fait + 1, total))
                                                 .arg(total));
                });
        },
        {},
        [this, rapport, planches, total = int(fichiers.size()), note] {
            if (!rapport->error.isEmpty()) {
                MessageCommande(QString(), rapport->error, true);
            } else if (rapport->stopped) {
                MessageCommande(QString(), QStringLiteral("L'impression a été arrêtée."), false);
            } else if (!rapport->skipped.isEmpty() || !note.isEmpty()) {
                // Every file left off the pages is named with its reason.
                QStringList lignes;
                if (rapport->skipped.isEmpty())
                    lignes << TexteImpression(int(rapport->printed.size()), rapport->pages,
                                              planches);
                else if (rapport->printed.isEmpty())
                    lignes << QStringLiteral("Rien n'a été imprimé : aucun de ces fichiers n'a "
                                             "pu être lu :");
                else
                    lignes << QStringLiteral("Photos imprimées : %1 sur %2 ; ces fichiers n'ont "
                                             "pas pu être lus :")
                                  .arg(rapport->printed.size())
                                  .arg(total);
                for (const QString &f : std::as_const(rapport->skipped))
                    lignes << QStringLiteral("%1 : %2").arg(QDir::toNativeSeparators(f),
                                                            RaisonPhotoIllisible(f));
                if (!note.isEmpty())
                    lignes << note;
                MessageCommande(QString(), lignes.join(QLatin1Char('\n')), true);
            } else {
                StatusPanel0->setText(
                    TexteImpression(int(rapport->printed.size()), rapport->pages, planches));
            }
            emit CommandeTerminee(QStringLiteral("Impression"));
        });
}

// --- Contact sheets

namespace {

// What the sheet's closing message adds when some of its files gave no picture.
QString NoteIllisibles(const QStringList &illisibles) {
    if (illisibles.isEmpty())
        return {};
    return QStringLiteral("Ces fichiers n'ont pas pu être lus : leur case montre l'image d'un "
                          "fichier endommagé.\n") +
           illisibles.join(QLatin1Char('\n'));
}

} // namespace

QStringList TFen_VisuApercus::IllisiblesDeLaPage() const {
    return vistarel::browser::CadresIllisibles(ListeDesAppercus.mid(0, std::max(1, NbApercus)));
}

void TFen_VisuApercus::DessinerPlancheContact(std::function<void(const QImage &)> suite) {
    ApresRemplissage([this, suite = std::move(suite)] {
        const QImage planche = vistarel::browser::DessinerPlancheContact(
            Panel2, ListeDesAppercus.mid(0, std::max(1, NbApercus)));
        if (planche.isNull()) {
            MessageCommande(QString(),
                            QStringLiteral("La planche contact n'a pas pu être dessinée."), true);
            return;
        }
        suite(planche);
    });
}

void TFen_VisuApercus::ImprimerPlancheContactClick() {
    if (FileList.isEmpty())
        return;
    DessinerPlancheContact([this](const QImage &planche) {
        const QString tempon = RepertoireAppli + QStringLiteral("Tempon.bmp");
        QString erreur;
        if (!vistarel::browser::EnregistrerPlanche(
                planche, vistarel::browser::FormatPlanche(tempon, 3), &erreur)) {
            MessageCommande(QString(), erreur, true);
            return;
        }
        const int photos = int(std::clamp<qsizetype>(FileList.size() - Pointeur, 0, NbApercus));
        ImprimerPhotosWIA({tempon}, TPlanchesAImprimer{planche.size(), photos},
                          NoteIllisibles(IllisiblesDeLaPage()));
    });
}

void TFen_VisuApercus::CopierPlancheContactClick() {
    if (FileList.isEmpty())
        return;
    DessinerPlancheContact([this](const QImage &planche) {
        CopyBitmap32ToClipboard(planche);
        const QString fait = QStringLiteral("La planche contact a été copiée dans le "
                                            "presse-papiers.");
        StatusPanel0->setText(fait);
        if (const QString note = NoteIllisibles(IllisiblesDeLaPage()); !note.isEmpty())
            MessageCommande(QString(), fait + QLatin1Char('\n') + note, true);
        emit CommandeTerminee(QStringLiteral("CopiePlanche"));
    });
}

void TFen_VisuApercus::EnregistrerPlancheContactClick() {
    if (FileList.isEmpty())
        return;
    DessinerPlancheContact([this](const QImage &planche) {
        QFileDialog dialogue(this, QStringLiteral("Enregistrement de la planche contact"));
        dialogue.setObjectName(QStringLiteral("SauvegardePlanche"));
        dialogue.setAcceptMode(QFileDialog::AcceptSave);
        dialogue.setFileMode(QFileDialog::AnyFile);
        const QStringList filtres =
            QString::fromUtf8(vistarel::browser::kFiltresPlanche).split(QStringLiteral(";;"));
        dialogue.setNameFilters(filtres);
        dialogue.setDefaultSuffix(QStringLiteral("jpg"));
        // A name typed without extension takes the chosen type's.
        connect(&dialogue, &QFileDialog::filterSelected, &dialogue,
                [&dialogue, filtres](const QString &filtre) {
                    const qsizetype i = filtres.indexOf(filtre);
                    dialogue.setDefaultSuffix(i == 1   ? QStringLiteral("png")
                                              : i == 2 ? QStringLiteral("bmp")
                                                       : QStringLiteral("jpg"));
                });
        if (!DossierAffiche().isEmpty())
            dialogue.setDirectory(DossierAffiche());
        emit FenetreOperationOuverte(&dialogue);
        if (dialogue.exec() != QDialog::Accepted || dialogue.selectedFiles().isEmpty())
            return;
        const int type = int(filtres.indexOf(dialogue.selectedNameFilter())) + 1;
        const auto format =
            vistarel::browser::FormatPlanche(dialogue.selectedFiles().constFirst(), type);
        QString erreur, ecrit;
        if (!vistarel::browser::EnregistrerPlanche(planche, format, &erreur, &ecrit)) {
            MessageCommande(QString(), erreur, true);
        } else {
            const QString fait =
                QStringLiteral("Planche contact enregistrée : ") + QDir::toNativeSeparators(ecrit);
            StatusPanel0->setText(fait);
            if (const QString note = NoteIllisibles(IllisiblesDeLaPage()); !note.isEmpty())
                MessageCommande(QString(), fait + QLatin1Char('\n') + note, true);
        }
        emit CommandeTerminee(QStringLiteral("EnregistrementPlanche"));
    });
}

void TFen_VisuApercus::ImprimerPlanchesRepertoireClick() {
    const QStringList fichiers = FileList;
    if (fichiers.isEmpty())
        return;
    // The sheets do not overlap: each holds a whole page of frames.
    const int parFeuille = std::max(1, NbApercusImpression);
    const int feuilles = int((fichiers.size() + parFeuille - 1) / parFeuille);
    const TOptionsApercu options = ApercuImage0->OptionsChargement();
    const QStringList marques = FichiersMarques();
    const QSet<QString> marquees(marques.begin(), marques.end());
    auto planche = std::make_shared<vistarel::browser::TPlancheHorsEcran>(
        NbXApercu, NbYApercu, TTailleApercu(TailleDesApercus));
    auto ecrites = std::make_shared<QStringList>();
    auto taille = std::make_shared<QSize>();
    auto erreur = std::make_shared<QString>();
    auto illisibles = std::make_shared<QStringList>();
    auto *travail = new TTravailLong(this, QStringLiteral("Planches contact du répertoire"),
                                     QStringLiteral("Préparation des planches contact..."));
    travail->Lancer(
        [fichiers, parFeuille, feuilles, options](const TTravailLong::Canal &canal) {
            for (int f = 0; f < feuilles; ++f) {
                TFeuillePlanche feuille;
                feuille.Numero = f + 1;
                for (int i = f * parFeuille;
                     i < std::min<qsizetype>(fichiers.size(), qsizetype(f + 1) * parFeuille); ++i) {
                    if (!canal.Progression(
                            i, int(fichiers.size()),
                            QStringLiteral("Planche %1 / %2").arg(f + 1).arg(feuilles)))
                        return;
                    feuille.Charges.append(ChargerApercu(fichiers.at(i), options));
                }
                canal.Livrer(QVariant::fromValue(feuille));
            }
            canal.Progression(int(fichiers.size()), int(fichiers.size()), QString());
        },
        [planche, marquees, ecrites, taille, erreur, illisibles](const QVariant &valeur) {
            if (!erreur->isEmpty())
                return;
            const auto feuille = valeur.value<TFeuillePlanche>();
            for (const TApercuCharge &c : feuille.Charges)
                if (vistarel::browser::ApercuIllisible(c))
                    *illisibles << QStringLiteral("%1 : %2").arg(
                        QDir::toNativeSeparators(c.Fichier), RaisonPhotoIllisible(c.Fichier));
            planche->Remplir(feuille.Charges,
                             [&marquees](const QString &f) { return marquees.contains(f); });
            const QString chemin =
                RepertoireAppli + QStringLiteral("Tempon%1.bmp").arg(feuille.Numero);
            const QImage image = planche->Dessiner();
            *taille = image.size();
            if (vistarel::browser::EnregistrerPlanche(
                    image, vistarel::browser::FormatPlanche(chemin, 3), erreur.get()))
                ecrites->append(chemin);
        },
        [this, ecrites, taille, erreur, feuilles, illisibles, photos = int(fichiers.size())] {
            if (!erreur->isEmpty())
                MessageCommande(QString(), *erreur, true);
            else if (ecrites->size() == feuilles)
                ImprimerPhotosWIA(*ecrites, TPlanchesAImprimer{*taille, photos},
                                  NoteIllisibles(*illisibles));
            emit CommandeTerminee(QStringLiteral("PlanchesRepertoire"));
        });
}

// --- Transfer to PhotoBox

void TFen_VisuApercus::Tb_Bt_tranferPhotoBoxClick() {
    const QString titre = QStringLiteral("Transfert vers PhotoBox");
    QWidget *hote = FenetreHote();
    QString dossier = RepertoirePhotoBox->text().trimmed();
    if (dossier.isEmpty() || !PathInfo(dossier).isDir()) {
        MessageCommande(titre,
                        QStringLiteral("Vous n'avez pas sélectionné le répertoire de Dropbox pour "
                                       "le transfert vers PhotoBox.\nPour cela allez dans "
                                       "Préférences->Répertoires."),
                        false);
        return;
    }
    const QStringList fichiers = FichiersMarques();
    if (fichiers.isEmpty()) {
        MessageCommande(titre,
                        QStringLiteral("Aucune photo n'est marquée : il n'y a rien à transférer."),
                        false);
        return;
    }
    if (!dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    RepertoirePhotoBox->setText(dossier);
    // The marked photos already in the folder are not among those to clear.
    QSet<QString> marquees;
    for (const QString &f : fichiers)
        marquees.insert(PathInfo(f).canonicalFilePath());
    QStringList anciens;
    for (const QString &f : vistarel::browser::ListerJpeg(dossier))
        if (!marquees.contains(PathInfo(f).canonicalFilePath()))
            anciens << f;
    if (!anciens.isEmpty()) {
        TDialogueTache question(QStringLiteral("RepertoireTransfertNonVide"),
                                QStringLiteral("Vistarel"),
                                QStringLiteral("Le répertoire de transfert n'est pas vide."),
                                QStringLiteral("Les fichiers de ce répertoire vont être écrasés.\n"
                                               "Voulez-vous Continuer (ils sont déjà transférés) "
                                               "ou Abandonner ? "),
                                hote);
        question.setIcone(QMessageBox::Warning);
        question.AjouterLiens(
            {{QStringLiteral("Continuer"), {}}, {QStringLiteral("Abandonner"), {}}});
        emit FenetreOperationOuverte(&question);
        if (question.Demander() != 0)
            return;
    }
    auto bilan = std::make_shared<vistarel::browser::TBilanTransfert>();
    auto *travail = new TTravailLong(hote, titre, QStringLiteral("Copie des photos..."));
    travail->Lancer(
        [fichiers, dossier, anciens, corbeille = EffacerCorbeille->isChecked(),
         bilan](const TTravailLong::Canal &canal) {
            *bilan = vistarel::browser::TransfererVersPhotoBox(
                fichiers, dossier, anciens, corbeille, [&canal](int fait, int total) {
                    return canal.Progression(fait, total,
                                             QStringLiteral("Copie du fichier %1 / %2")
                                                 .arg(std::min(fait + 1, total))
                                                 .arg(total));
                });
        },
        {},
        [this, titre, bilan] {
            MessageCommande(titre, vistarel::browser::TexteBilanTransfert(*bilan),
                            !bilan->Complet());
            emit CommandeTerminee(QStringLiteral("TransfertPhotoBox"));
        });
}
