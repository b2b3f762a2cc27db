// The main window's commands on the thumbnails and the drives: the wiring of their entries, a
// thumbnail's requests (delete its file, show its position on a map, open a file that is not
// a photo), turning the page's marked photos, the tool windows followed until they close, and
// ejecting a removable drive from the folder tree's menu.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/messages.h"
#include "app/utilitaires.h"
#include "browser/commands/adresse_carte.h"
#include "browser/commands/services_commandes.h"
#include "browser/commands/travail_long.h"
#include "browser/dialogs/fen_apropos.h"
#include "browser/dialogs/question_rognage.h"
#include "browser/marking/liste_marques.h"
#include "browser/preferences/extensions_fichiers.h"
#include "browser/thumbnails/actions_photo.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/remplissage_page.h"
#include "platform/debug_trace.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

namespace {

// Takes the first action whose visible text is identical to the label, accents and case included.
// Null means no such entry, and the callers then leave it unwired, so a label changed in the menu
// must be changed here too.
QAction *ActionDeTexte(const QList<QAction *> &actions, const QString &texte) {
    for (QAction *a : actions)
        if (a->text() == texte)
            return a;
    return nullptr;
}

// One turned photo, handed from the worker to the window.
struct TPhotoTournee {
    // The path as it was given to the worker. It finds the thumbnail again when the result
    // arrives, and is the path handed to a second run when the turn needs cropping.
    QString Fichier;
    // Read in a fixed order at the end of the run: Reussi first, then RognageNecessaire, and
    // anything else counts as a failure explained by Erreur.
    vistarel::browser::TResultatAction Resultat;
};

} // namespace

// Lets the result travel inside a QVariant, the form in which the worker delivers it. The macro
// has to stand at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(TPhotoTournee)

void TFen_VisuApercus::BrancherCommandes() {
    // Created before any wiring, because the messages, the map, the opening of files and the drive
    // menu all use ServicesCommandes without testing it.
    ServicesCommandes = std::make_shared<vistarel::browser::TServicesCommandes>();

    // The contact-sheet menu.
    if (auto *planche = menuBar()->findChild<QMenu *>(QStringLiteral("MenuPlancheContact"))) {
        // Each label is paired with its handler, and noms below follows the same order: index i
        // must mean the same entry in both arrays.
        const std::pair<const char *, void (TFen_VisuApercus::*)()> entrees[] = {
            {"Imprimer la planche contact", &TFen_VisuApercus::ImprimerPlancheContactClick},
            {"Copier la planche contact dans le presse papier",
             &TFen_VisuApercus::CopierPlancheContactClick},
            {"Enregistrer la planche contact comme une image",
             &TFen_VisuApercus::EnregistrerPlancheContactClick},
        };
        const char *noms[] = {"ImprimerPlancheContact", "CopierPlancheContact",
                              "EnregistrerPlancheContact"};
        // The bound matches the length of both arrays, so an added entry needs a pair, a name and
        // a larger bound.
        for (int i = 0; i < 3; ++i)
            if (QAction *a =
                    ActionDeTexte(planche->actions(), QString::fromUtf8(entrees[i].first))) {
                // ActualiserEtatCommandes finds these entries again by object name. Without the
                // name they would stay as they are whatever the folder holds.
                a->setObjectName(QLatin1String(noms[i]));
                connect(a, &QAction::triggered, this, entrees[i].second);
            }
    }
    connect(ImprimerPlanchesRepertoire, &QAction::triggered, this,
            &TFen_VisuApercus::ImprimerPlanchesRepertoireClick);

    // The about box.
    if (auto *aide = menuBar()->findChild<QMenu *>(QStringLiteral("MenuAide")))
        if (QAction *a =
                ActionDeTexte(aide->actions(), QStringLiteral("À propos de l'application")))
            connect(a, &QAction::triggered, this, [this] {
                // The box lives on the stack, so the pointer sent with the signal is valid only
                // until exec() returns and this lambda ends. The signal goes out first because
                // exec() blocks.
                TFen_Apropos apropos(this);
                emit FenetreOperationOuverte(&apropos);
                apropos.exec();
            });

    // The thumbnail area's turns of the page's marked photos.
    for (QAction *a : Panel2->actions()) {
        // An action without a "tag" property reads as 0 and is skipped like any other value that
        // is not a turn.
        const int angle = a->property("tag").toInt();
        if (angle != 90 && angle != 270)
            continue;
        // 270 degrees clockwise is the quarter turn to the left, so both directions share one
        // handler that differs only by the angle.
        a->setObjectName(angle == 90 ? QStringLiteral("TournerDroitePage")
                                     : QStringLiteral("TournerGauchePage"));
        connect(a, &QAction::triggered, this, [this, angle] { TournerPhotosPage(angle); });
    }

    // The folder tree's menu is rebuilt each time it opens.
    PopupMenuArbre = new QMenu(this);
    PopupMenuArbre->setObjectName(QStringLiteral("PopupMenuArbre"));
    // Without this policy the tree would not emit customContextMenuRequested, and the menu below
    // would never open.
    MonShellTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MonShellTreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) {
                // A scrolling view gives the position in its viewport's coordinates, so the
                // viewport does the mapping. popup() returns at once, which is why the menu is a
                // member and not a local.
                MonShellTreeView1Popup()->popup(
                    MonShellTreeView1->viewport()->mapToGlobal(position));
            });
    // Last, since it looks the entries up by the names given above.
    ActualiserEtatCommandes();
}

// Gives a thumbnail its three ways back to the window. The lambdas hold the window's bare pointer,
// so the thumbnail must not call them once the window is gone.
void TFen_VisuApercus::BrancherCommandesCadre(TApercuImage *apercu) {
    apercu->OnDemandeAffichage = [this](TApercuImage *cadre, const QString &fichier) {
        ApercuImageDemandeAffichage(cadre, fichier);
    };
    apercu->OnDemandeSupprimer = [this](TApercuImage *cadre, const QString &fichier) {
        ApercuImageDemandeSupprimer(cadre, fichier);
    };
    apercu->OnDemandeAfficheGPS = [this](TApercuImage *cadre, const QString &fichier,
                                         const QString &latitude, const QString &longitude) {
        ApercuImageDemandeAfficheGPS(cadre, fichier, latitude, longitude);
    };
}

// Recomputes the state of the commands from two separate conditions: marked files for the turns
// and the two buttons, a non-empty folder for the contact sheets. Nothing here watches those
// lists, so it has to be called again after either changes.
void TFen_VisuApercus::ActualiserEtatCommandes() {
    // A marks list not yet created counts as an empty one.
    const bool marques = ListeMarques && ListeMarques->Nombre() > 0;
    for (QWidget *w :
         {static_cast<QWidget *>(Bt_DimGroupe), static_cast<QWidget *>(Btconvertir16x9)})
        if (w)
            w->setEnabled(marques);
    if (Panel2)
        for (QAction *a : Panel2->actions())
            if (a->property("tag").toInt() == 90 || a->property("tag").toInt() == 270)
                a->setEnabled(marques);
    // The contact sheets need files in the folder shown.
    const bool fichiers = !FileList.isEmpty();
    // An entry that BrancherCommandes did not find in the menu has no such name, and the lookup
    // then gives null.
    for (const char *nom :
         {"ImprimerPlancheContact", "CopierPlancheContact", "EnregistrerPlancheContact"})
        if (auto *a = findChild<QAction *>(QLatin1String(nom)))
            a->setEnabled(fichiers);
    if (ImprimerPlanchesRepertoire)
        ImprimerPlanchesRepertoire->setEnabled(fichiers);
}

// Runs the action immediately, inside this call, when no fill is under way; otherwise once, when
// the current fill ends. A caller must therefore not assume that the action is done, or still to
// come, on return.
void TFen_VisuApercus::ApresRemplissage(std::function<void()> action) {
    if (!RemplissagePage || !RemplissagePage->EnCours()) {
        action();
        return;
    }
    // A fill superseded by another ends with the newer one.
    auto lien = std::make_shared<QMetaObject::Connection>();
    *lien = connect(RemplissagePage, &vistarel::browser::TRemplissagePage::termine, this,
                    [this, lien, action = std::move(action)](quint64 generation, bool) {
                        // For example, a wait begun during generation 4 ignores the end of 4 if
                        // generation 5 has started since, and acts on the end of 5.
                        if (generation != RemplissagePage->Generation())
                            return;
                        // Disconnected before the action runs, because the action may itself start
                        // a fill whose end would call it a second time. The connection is held in
                        // a shared pointer since the lambda is built before connect() returns it.
                        disconnect(*lien);
                        action();
                    });
}

// Shows a modal box and returns only when the user has closed it. With a title, the title is the
// main text and the message goes below it; without one, the message stands alone.
void TFen_VisuApercus::MessageCommande(const QString &titre, const QString &texte,
                                       bool avertissement) {
    // Recorded before the box opens, so it can be read while the box is still waiting. A title "A"
    // with a text "B" is kept as two lines, A then B.
    ServicesCommandes->DernierMessage = titre.isEmpty() ? texte : titre + QLatin1Char('\n') + texte;
    Trace(QStringLiteral("Message : ") + ServicesCommandes->DernierMessage);
    QMessageBox boite(avertissement ? QMessageBox::Warning : QMessageBox::NoIcon,
                      QStringLiteral("Vistarel"), titre.isEmpty() ? texte : titre,
                      QMessageBox::Close, FenetreHote());
    if (!titre.isEmpty())
        boite.setInformativeText(texte);
    boite.exec();
}

// --- A thumbnail's requests

void TFen_VisuApercus::ApercuImageDemandeSupprimer(TApercuImage *, const QString &fichier) {
    if (fichier.isEmpty())
        return;
    // After the frame's menu has closed: the deletion reloads the page.
    QTimer::singleShot(0, this, [this, fichier] { SupprimerFichiers({fichier}, true); });
}

void TFen_VisuApercus::ApercuImageDemandeAfficheGPS(TApercuImage *, const QString &,
                                                    const QString &latitude,
                                                    const QString &longitude) {
    const auto lat = vistarel::browser::LireCoordonnee(latitude, true);
    const auto lon = vistarel::browser::LireCoordonnee(longitude, false);
    // The test asks whether a value was read, not whether it differs from zero: a coordinate read
    // as 0 goes on to the map.
    if (!lat || !lon) {
        MessageCommande(QString(),
                        QStringLiteral("La position GPS de cette photo n'est pas lisible "
                                       "(latitude « %1 », longitude « %2 »).")
                            .arg(latitude, longitude),
                        true);
        return;
    }
    const QUrl adresse = vistarel::browser::AdresseCarte(*lat, *lon);
    Trace(QStringLiteral("Carte : ") + adresse.toString());
    // The address is repeated in the message so that the user can still open it by hand.
    if (ServicesCommandes->Bureau->openUrl(adresse) != vistarel::platform::LaunchResult::Opened)
        MessageCommande(QString(),
                        QStringLiteral("La carte n'a pas pu être ouverte : aucun navigateur "
                                       "Internet ne répond.\n") +
                            adresse.toString(),
                        true);
}

// Decides by extension. A photo is shown by whoever listens to DemandeAffichageApercu, anything
// else is given to the desktop.
void TFen_VisuApercus::ApercuImageDemandeAffichage(TApercuImage *apercu, const QString &fichier) {
    if (fichier.isEmpty())
        return;
    // Read from the preferences at each request, so a changed list of extensions counts from the
    // next one.
    const QStringList photos = vistarel::browser::NormaliserExtensions(ExtensionsPhotos);
    if (vistarel::browser::ExtensionDansListe(fichier, photos)) {
        emit DemandeAffichageApercu(apercu);
        return;
    }
    if (ServicesCommandes->Bureau->openFile(fichier) != vistarel::platform::LaunchResult::Opened)
        MessageCommande(QString(),
                        QStringLiteral("Vous n'avez pas défini d'application pour ouvrir ce type "
                                       "de fichier.\nPour cela ouvrez les <Préférences> - "
                                       "<Applications Externes>."),
                        false);
}

// --- Turning the page's marked photos

void TFen_VisuApercus::TournerPhotosPage(int angle) {
    // Sorts the marked files of the page into those offered for rotation, whose paths are kept,
    // and the others, which are only counted for the final report.
    QStringList aTourner;
    int autres = 0;
    // Bounded by both the frames that exist and the number the page uses, whichever is smaller.
    for (int i = 0; i < ListeDesAppercus.size() && i < NbApercus; ++i) {
        const TApercuImage *cadre = ListeDesAppercus.at(i);
        if (cadre->FichierImage().isEmpty() || !cadre->PhotoMarquee())
            continue;
        if (vistarel::browser::RotationProposee(cadre->FichierImage()))
            aTourner << cadre->FichierImage();
        else
            ++autres;
    }
    // With only files that cannot be turned, the method goes on with an empty list, so that the
    // report explains why: three of them give 0 turned out of 3.
    if (aTourner.isEmpty() && autres == 0)
        return;
    // Tested after the marks, so the missing tools are mentioned only when there was something to
    // turn.
    if (!ExifsMAJPossible) {
        MessageCommande(QString(),
                        QStringLiteral("Les photos ne peuvent pas être tournées : les logiciels "
                                       "jhead et jpegtran sont absents."),
                        true);
        return;
    }
    TournerPhotos(aTourner, angle, false, autres);
}

// Turns the files in a long task, refreshes each thumbnail as its result arrives, then reports.
// Photos that need cropping are collected during a run with rognageAccepte false, and a second
// call with true handles them if the user agrees. The count in autres only feeds the report.
void TFen_VisuApercus::TournerPhotos(const QStringList &aTourner, int angle, bool rognageAccepte,
                                     int autres) {
    TraitementEnCours = true;
    // Shared by the delivery and end callbacks, which both outlive this call. The worker does not
    // touch it: it sends its results through the channel.
    auto tournees = std::make_shared<QList<TPhotoTournee>>();
    auto *travail = new vistarel::browser::TTravailLong(this, QStringLiteral("Rotation des photos"),
                                                        QStringLiteral("Rotation des photos..."));
    travail->Lancer(
        [aTourner, angle, rognageAccepte](const vistarel::browser::TTravailLong::Canal &canal) {
            for (int i = 0; i < aTourner.size(); ++i) {
                // A false answer means the user stopped the task, and photo i is then not begun.
                // Stopped before the third of five, the list holds two results, and the end
                // callback recognises the stop by 2 being less than 5.
                if (!canal.Progression(i, int(aTourner.size()),
                                       QStringLiteral("Rotation de la photo %1 / %2")
                                           .arg(i + 1)
                                           .arg(aTourner.size())))
                    return;
                TPhotoTournee t{aTourner.at(i), vistarel::browser::TournerPhoto(
                                                    aTourner.at(i), angle, rognageAccepte)};
                // Delivered photo by photo, so the results obtained before a stop are still shown
                // and counted.
                canal.Livrer(QVariant::fromValue(t));
            }
            canal.Progression(int(aTourner.size()), int(aTourner.size()), QString());
        },
        [this, tournees](const QVariant &valeur) {
            const auto t = valeur.value<TPhotoTournee>();
            tournees->append(t);
            // The page may no longer show this file; its result counts all the same.
            if (TApercuImage *cadre = CadreDuFichier(t.Fichier))
                cadre->MAJ_Apercu();
        },
        [this, tournees, total = int(aTourner.size()), autres, angle] {
            // Not simply reset to false: a page fill may be running by now, and it must keep the
            // flag raised.
            TraitementEnCours = RemplissagePage && RemplissagePage->EnCours();
            QStringList echecs, raisonsRognage;
            QStringList aRogner;
            int reussies = 0;
            for (const TPhotoTournee &t : std::as_const(*tournees)) {
                if (t.Resultat.Reussi) {
                    ++reussies;
                } else if (t.Resultat.RognageNecessaire) {
                    aRogner << t.Fichier;
                    raisonsRognage << t.Resultat.Erreur;
                } else {
                    echecs << QStringLiteral("%1 : %2").arg(t.Fichier, t.Resultat.Erreur);
                }
            }
            // The photos whose edges would lose pixels are turned only when the user agrees.
            if (!aRogner.isEmpty() &&
                AccepterRognage(this, raisonsRognage.join(QLatin1Char('\n')))) {
                // The failures are told now, because the second run starts with an empty list and
                // knows only the photos to crop.
                if (!echecs.isEmpty())
                    MessageCommande(QString(), echecs.join(QLatin1Char('\n')), true);
                TournerPhotos(aRogner, angle, true, 0);
                // The second run emits CommandeTerminee, so it is sent once for the whole command.
                return;
            }
            // Files that cannot be turned count in the total: 5 photos turned with 2 other files
            // marked gives 5 out of 7, and so the detailed message.
            const QString bilan =
                QStringLiteral("%1 photo(s) tournée(s) sur %2.").arg(reussies).arg(total + autres);
            if (reussies == total + autres) {
                StatusPanel0->setText(bilan);
            } else {
                QStringList lignes{bilan};
                if (int(tournees->size()) < total)
                    lignes << QStringLiteral("La rotation a été arrêtée.");
                if (autres > 0)
                    lignes << QStringLiteral("%1 fichier(s) ne sont pas des photos JPEG et ne "
                                             "peuvent pas être tournés sans perte.")
                                  .arg(autres);
                if (!aRogner.isEmpty())
                    lignes << QStringLiteral("%1 photo(s) n'ont pas été tournées pour ne pas "
                                             "perdre les pixels de leurs bords.")
                                  .arg(aRogner.size());
                // The empty string puts a blank line between the summary and the list of failures.
                if (!echecs.isEmpty())
                    lignes << QString() << echecs;
                // The warning icon is kept for real failures; a stop, a refused crop or another
                // file type is only information.
                MessageCommande(QString(), lignes.join(QLatin1Char('\n')), !echecs.isEmpty());
            }
            emit CommandeTerminee(QStringLiteral("Rotation"));
        });
}

// --- Tool windows

void TFen_VisuApercus::SuivreFenetreOutil(QWidget *fenetre, bool detacherArbre,
                                          std::function<void()> apres) {
    // Acts on the window's destruction and not on its closing: a window that is merely hidden
    // keeps the tree ignored and never runs apres.
    if (!fenetre)
        return;
    if (detacherArbre)
        ignorerArbre_ = true;
    connect(fenetre, &QObject::destroyed, this, [this, detacherArbre, apres = std::move(apres)] {
        if (detacherArbre)
            ignorerArbre_ = false;
        // Not inside the window's destruction.
        if (apres)
            QTimer::singleShot(0, this, apres);
    });
}

// --- Ejecting a drive

QMenu *TFen_VisuApercus::MonShellTreeView1Popup() {
    // Rebuilds the menu from the tree's own actions followed by the ejection submenu, so each
    // opening shows the drives present at that moment.
    PopupMenuArbre->clear();
    PopupMenuArbre->addActions(MonShellTreeView1->actions());
    QMenu *ejecter = PopupMenuArbre->addMenu(QStringLiteral("Éjecter disque"));
    ejecter->menuAction()->setObjectName(QStringLiteral("Ejecterdisque1"));
    const QList<vistarel::platform::RemovableDrive> disques = ServicesCommandes->DisquesAmovibles();
    for (const vistarel::platform::RemovableDrive &disque : disques) {
        // Plain text: a "&" in a volume's name is no accelerator.
        QString texte = disque.caption();
        // Qt shows "&&" as a single ampersand, so a volume named "A&B" appears under its own name.
        texte.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *a = ejecter->addAction(texte);
        a->setData(disque.disk);
        // The drive is captured by value, since the list is gone when the user chooses an entry.
        connect(a, &QAction::triggered, this, [this, disque] { EjecterDisqueClick(disque); });
    }
    // Without a removable drive the whole submenu is hidden.
    ejecter->menuAction()->setVisible(!disques.isEmpty());
    return PopupMenuArbre;
}

void TFen_VisuApercus::EjecterDisqueClick(const vistarel::platform::RemovableDrive &disque) {
    // Jobs still waiting in the queue also block the ejection, as the drive may be their source or
    // destination.
    if (!ListeThreadsCopie.isEmpty()) {
        MessageCommande(QString(),
                        QStringLiteral("Une opération de copie de photos est actuellement en "
                                       "cours.\nMerci d'attendre la fin de la copie pour éjecter "
                                       "un disque."),
                        true);
        return;
    }
    // The worker fills it and the end callback reads it afterwards, so no delivery callback is
    // needed. The lambda run by the worker takes copies of the tool's path and of the runner and
    // does not use the window.
    auto resultat = std::make_shared<vistarel::browser::TResultatEjection>();
    auto *travail = new vistarel::browser::TTravailLong(
        this, QStringLiteral("Éjecter disque"),
        QStringLiteral("Éjection de « %1 » en cours...").arg(disque.caption()), false);
    travail->Lancer(
        [disque, resultat, udisksctl = CheminUdisksctl,
         executer = ServicesCommandes->Executant](const vistarel::browser::TTravailLong::Canal &) {
            *resultat = vistarel::browser::EjecterDisque(disque, udisksctl, executer);
        },
        {},
        [this, resultat] {
            MessageCommande(QString(), resultat->Message, !resultat->Reussi);
            emit CommandeTerminee(QStringLiteral("Ejection"));
        });
}
