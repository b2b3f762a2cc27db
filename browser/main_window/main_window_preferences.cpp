// The behaviour of the preferences page (page 1): the three extension lists kept apart while
// they are typed or pasted into and applied with their buttons, the immediate effects of the
// display boxes, the folder buttons, the help of each sub-page, and the table of outside
// applications with its editing and the opening of RAW files.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/commandes.h"
#include "app/fichiers.h"
#include "app/messages.h"
#include "app/styles.h"
#include "app/utilitaires.h"
#include "browser/dialogs/fen_aide.h"
#include "browser/main_window/actions_differees.h"
#include "browser/preferences/aide_preferences.h"
#include "browser/preferences/applis_externes.h"
#include "browser/preferences/fen_ajouter_appli.h"
#include "browser/preferences/regles_extensions.h"
#include "browser/thumbnails/apercu_image.h"
#include "browser/thumbnails/modele_dossiers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeView>

#include <functional>

using vistarel::browser::ListeExtensions;
using vistarel::browser::TAppliExterne;

namespace {

// Keeps one extension memo clean as it changes, by typing or by a paste: the characters a
// list accepts, and no line that belongs to another list (each removal said in a message).
class GardienMemo : public QObject {
public:
    using TLignesDe = std::function<QStringList(ListeExtensions)>;

    // The memo is the parent, so the guard is deleted with it. avant_ starts from the text already
    // there and then holds the last accepted lines, which each change is compared with.
    GardienMemo(QPlainTextEdit *memo, ListeExtensions liste, TLignesDe lignesDe)
        : QObject(memo), memo_(memo), liste_(liste), lignesDe_(std::move(lignesDe)) {
        avant_ = vistarel::browser::LignesExtensions(memo->toPlainText());
        connect(memo, &QPlainTextEdit::textChanged, this, &GardienMemo::Changer);
    }

private:
    void Changer() {
        // setPlainText below emits textChanged again; without this flag the method would call
        // itself on its own correction.
        if (enCours_)
            return;
        enCours_ = true;
        const QString texte = memo_->toPlainText();
        const int curseur = memo_->textCursor().position();
        // The cursor keeps its place among the characters that stay.
        const int avantCurseur =
            int(vistarel::browser::NettoyerTexteExtensions(texte.left(curseur)).size());
        const QString propre = vistarel::browser::NettoyerTexteExtensions(texte);
        // The present lines of all three lists are fetched at each change, so a line just added to
        // one list is known when another is edited.
        const auto separation = vistarel::browser::SeparerExtensions(
            liste_, propre.split(QLatin1Char('\n')), avant_, lignesDe_(ListeExtensions::Photos),
            lignesDe_(ListeExtensions::Videos), lignesDe_(ListeExtensions::Raw));
        const QString nouveau = separation.Lignes.join(QLatin1Char('\n'));
        // The text is replaced only when it differs, since setPlainText resets the cursor and the
        // undo history even for the same content.
        if (nouveau != texte) {
            memo_->setPlainText(nouveau);
            QTextCursor c = memo_->textCursor();
            // Equal lengths mean that no line was taken out after the cleaning, so the position
            // counted in the cleaned text still holds. Otherwise that position could point past
            // the end, and the cursor goes to the end.
            c.setPosition(nouveau.size() == propre.size() ? avantCurseur : int(nouveau.size()));
            memo_->setTextCursor(c);
        }
        avant_ = vistarel::browser::LignesExtensions(nouveau);
        enCours_ = false;
        // Messages come last, once the memo, avant_ and the flag are settled, so that a change
        // made while one is shown is handled like any other.
        for (const QString &message : separation.Messages)
            AfficherMessage(memo_->window(), message);
    }

    QPlainTextEdit *memo_;
    ListeExtensions liste_;
    TLignesDe lignesDe_;
    QStringList avant_;
    bool enCours_ = false;
};

// Gives one entry per table row, incomplete rows included, so an index in the list is also a row
// number. A cell without an item reads as empty. The flags need a capital X, spaces aside: " X "
// is true, "x" is false.
QList<TAppliExterne> LireApplis(const QTableWidget *grille) {
    QList<TAppliExterne> applis;
    const auto cellule = [grille](int r, int c) {
        const QTableWidgetItem *item = grille->item(r, c);
        return item ? item->text() : QString();
    };
    for (int r = 0; r < grille->rowCount(); ++r)
        applis.append({cellule(r, 0), cellule(r, 1).trimmed() == QLatin1String("X"), cellule(r, 2),
                       cellule(r, 3).trimmed() == QLatin1String("X")});
    return applis;
}

// The reverse of LireApplis, with the same four columns: name, protect, path, RAW. The old rows
// are discarded, and the table owns the new items.
void EcrireApplis(QTableWidget *grille, const QList<TAppliExterne> &applis) {
    grille->clearContents();
    grille->setRowCount(int(applis.size()));
    const QString x = QStringLiteral("X");
    for (int r = 0; r < applis.size(); ++r) {
        const TAppliExterne &a = applis[r];
        const QStringList cellules{a.Nom, a.Proteger ? x : QString(), a.Chemin,
                                   a.Raw ? x : QString()};
        for (int c = 0; c < 4; ++c)
            grille->setItem(r, c, new QTableWidgetItem(cellules[c]));
    }
}

QString Lignes(const QPlainTextEdit *memo) {
    return memo->toPlainText();
}

} // namespace

// Wires the preferences page once; a second call would add a second set of guards and connections.
void TFen_VisuApercus::BrancherPreferences() {
    // Reads the memos each time it is called rather than keeping a copy. Each guard holds its own
    // copy of this lambda.
    const auto lignesDe = [this](ListeExtensions liste) {
        const QPlainTextEdit *memo = liste == ListeExtensions::Photos   ? TypePhotosAAfficher
                                     : liste == ListeExtensions::Videos ? TypeVideosAAfficher
                                                                        : RawExtensions;
        return vistarel::browser::LignesExtensions(memo->toPlainText());
    };
    // The guards are not stored anywhere: each belongs to its memo, as its child.
    new GardienMemo(TypePhotosAAfficher, ListeExtensions::Photos, lignesDe);
    new GardienMemo(TypeVideosAAfficher, ListeExtensions::Videos, lignesDe);
    new GardienMemo(RawExtensions, ListeExtensions::Raw, lignesDe);

    // Buttons are found by object name, so renaming one in the form breaks its connection at run
    // time, not at compile time.
    const auto bouton = [this](const char *nom) {
        return findChild<QAbstractButton *>(QLatin1String(nom));
    };
    // "Appliquer" under the photos and under the videos: the shown types, then the folder.
    const auto appliquerTypes = [this] {
        // The extensions are rebuilt before the reload is asked for, so the new listing uses them.
        // The deferred action reads dossierAffiche_ when it runs and so reloads the folder shown
        // at that moment.
        ReconstruireExtensions();
        if (!dossierAffiche_.isEmpty())
            differees_->Demander(vistarel::browser::ActionDifferee::RechargerDossier,
                                 [this] { ChargerDossier(dossierAffiche_); });
    };
    const auto appliquerRaw = [this] {
        for (TApercuImage *apercu : std::as_const(ListeDesAppercus))
            apercu->setExtensionRaw(Lignes(RawExtensions));
    };
    connect(bouton("Bt_AppliquerPhotos"), &QAbstractButton::clicked, this, appliquerTypes);
    connect(bouton("Bt_AppliquerVideos"), &QAbstractButton::clicked, this, appliquerTypes);
    connect(bouton("Bt_AppliquerRaw"), &QAbstractButton::clicked, this, appliquerRaw);
    connect(bouton("Bt_ExtensionsConnues"), &QAbstractButton::clicked, this, [this, appliquerRaw] {
        // Setting the text triggers the guard, which removes the lines that belong to another
        // list. appliquerRaw then reads the memo, so the frames receive the filtered list and not
        // the full one.
        RawExtensions->setPlainText(
            vistarel::browser::ExtensionsRawConnues().join(QLatin1Char('\n')));
        appliquerRaw();
    });

    connect(bouton("Bt_AidePreferences"), &QAbstractButton::clicked, this,
            [this] { OuvrirAide(this, SujetAidePreferences(ListePreferences->currentRow())); });
    // Showing another sub-page gives the table's flag columns their width again.
    connect(PagePreferences, &QStackedWidget::currentChanged, this,
            [this] { DefinirLargeursColonnes(); });

    // Immediate effects of the page "Principal".
    const auto optionsCadres = [this] {
        // Reaches the frames that exist now; those created later get the same options from
        // AppliquerOptionsCadre.
        for (TApercuImage *apercu : std::as_const(ListeDesAppercus)) {
            apercu->setAfficheQueSiApercu(PasVignetteSiPasExif->isChecked());
            apercu->setApercuVideo(AfficheApercuVideo->isChecked());
        }
    };
    connect(PasVignetteSiPasExif, &QCheckBox::toggled, this, optionsCadres);
    connect(AfficheApercuVideo, &QCheckBox::toggled, this, optionsCadres);
    // activated comes only from a choice by the user, so setting the combo box from code does not
    // apply a style.
    connect(ListeStyles, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            AppliquerStyle(ListeStyles->itemText(index));
    });

    // Page "Répertoires": the folder shown goes into the start or the transfer folder.
    const auto dossierActuel = [this] {
        // Before a folder has been loaded, the current node of the tree is used instead.
        return dossierAffiche_.isEmpty()
                   ? ModeleArborescence->filePath(MonShellTreeView1->currentIndex())
                   : dossierAffiche_;
    };
    // Unlike Bt_RepertoireActuelDemarrage below, this button also ticks the option to start in
    // that folder.
    connect(bouton("SpeedButton1"), &QAbstractButton::clicked, this, [this, dossierActuel] {
        RepertoireDemarrage->setText(dossierActuel());
        DemarreDansCeRepertoire->setChecked(true);
    });
    connect(bouton("Bt_RepertoireActuelDemarrage"), &QAbstractButton::clicked, this,
            [this, dossierActuel] { RepertoireDemarrage->setText(dossierActuel()); });
    connect(bouton("SpeedButton2"), &QAbstractButton::clicked, this,
            [this, dossierActuel] { RepertoirePhotoBox->setText(dossierActuel()); });

    // The outside applications.
    connect(bouton("Bt_AjouterAppli"), &QAbstractButton::clicked, this, [this] {
        // The table is tidied and written back before the limit is tested, so that an incomplete
        // row does not take the place of an application.
        QList<TAppliExterne> applis =
            vistarel::browser::RangerApplis(LireApplis(GrilleAppliTraitement));
        EcrireApplis(GrilleAppliTraitement, applis);
        if (applis.size() >= vistarel::browser::NombreMaxApplis) {
            AfficherMessage(
                this, QStringLiteral("Vous ne pouvez plus ajouter d'applications externes "
                                     "(Nombre limité à 4), vous devez d'abord en supprimer une."));
            return;
        }
        TFen_AjouterAppli fenetre(this);
        if (fenetre.ShowModal() != QDialog::Accepted)
            return;
        const TAppliExterne nouvelle{
            fenetre.NomAppli->text().trimmed(), fenetre.ProtegerOriginal->isChecked(),
            fenetre.FichierExe->text().trimmed(), fenetre.AppliTraiteRAW->isChecked()};
        applis.append(nouvelle);
        const QList<TAppliExterne> rangees = vistarel::browser::RangerApplis(applis);
        EcrireApplis(GrilleAppliTraitement, rangees);
        DefinirLargeursColonnes();
        // The list was tidied before the new entry was added, so a loss here comes from that
        // entry: 2 applications plus one without a path make 3, tidied back to 2, and the message
        // is shown.
        if (rangees.size() < applis.size())
            AfficherMessage(this, QStringLiteral("L'application n'a pas été ajoutée : il faut son "
                                                 "nom et le chemin d'accès de son programme."));
    });
    connect(Bt_ModifierAppli, &QAbstractButton::clicked, this, [this] {
        const int ligne = GrilleAppliTraitement->currentRow();
        QList<TAppliExterne> applis = LireApplis(GrilleAppliTraitement);
        // No current row gives -1, and nothing is opened.
        if (ligne < 0 || ligne >= applis.size())
            return;
        TFen_AjouterAppli fenetre(this);
        const TAppliExterne &a = applis[ligne];
        fenetre.NomAppli->setText(a.Nom);
        fenetre.ProtegerOriginal->setChecked(a.Proteger);
        fenetre.AppliTraiteRAW->setChecked(a.Raw);
        fenetre.FichierExe->setText(a.Chemin);
        if (fenetre.ShowModal() != QDialog::Accepted)
            return;
        // Replaces the entry at the same index, which is the table row because LireApplis skips
        // none. Cancelling the dialog has already returned, leaving the table as it was.
        applis[ligne] = {fenetre.NomAppli->text().trimmed(), fenetre.ProtegerOriginal->isChecked(),
                         fenetre.FichierExe->text().trimmed(), fenetre.AppliTraiteRAW->isChecked()};
        // An application whose name or path was emptied is removed.
        EcrireApplis(GrilleAppliTraitement, vistarel::browser::RangerApplis(applis));
        DefinirLargeursColonnes();
        // The table was rewritten and a row may have gone, so the button's state is worked out
        // again from the current row.
        Bt_ModifierAppli->setEnabled(GrilleAppliTraitement->currentRow() >= 0);
    });
    // Any application row can be modified or removed.
    connect(GrilleAppliTraitement, &QTableWidget::itemSelectionChanged, this, [this] {
        Bt_ModifierAppli->setEnabled(!GrilleAppliTraitement->selectedItems().isEmpty());
    });
}

// Opens the RAW file in the application chosen from the table as it stands on screen. The checks
// go from general to particular, each with its own message: no application at all, none that takes
// RAW files, then a program that cannot be found.
void TFen_VisuApercus::ApercuImageDemandeTraiteRaW(TApercuImage *, const QString &fichierRaw) {
    const QList<TAppliExterne> applis =
        vistarel::browser::RangerApplis(LireApplis(GrilleAppliTraitement));
    if (applis.isEmpty()) {
        AfficherMessage(this, QStringLiteral("Vous n'avez pas choisi de logiciel pour traiter vos "
                                             "images.\nCe choix se fait dans la page des "
                                             "préférences."));
        return;
    }
    const auto appli = vistarel::browser::AppliPourRaw(applis);
    if (!appli) {
        AfficherMessage(this, QStringLiteral("Aucune des applications externes choisies ne traite "
                                             "les fichiers RAW.\nCe choix se fait dans la page "
                                             "des préférences."));
        return;
    }
    if (!CheminExiste(appli->Chemin)) {
        AfficherMessage(this, QStringLiteral("Le logiciel par défaut ") + appli->Chemin +
                                  QStringLiteral(" est introuvable.\n") +
                                  QStringLiteral("Il faut le choisir dans la page des "
                                                 "préférences."));
        return;
    }
    QString erreur;
    // The error text is filled in by the call and shown only when the start fails.
    if (!ExecuterProgramme(this, appli->Chemin, fichierRaw, QString(), false, &erreur))
        AfficherMessage(this, erreur);
}

void TFen_VisuApercus::ListePreferencesClick() {
    // Page navigation of the preferences is plain: the entry's index is the sub-page's.
    const int ligne = ListePreferences->currentRow();
    // With no current entry the row is -1, and the first sub-page is shown.
    PagePreferences->setCurrentIndex(ligne < 0 ? 0 : ligne);
}
void TFen_VisuApercus::Bt_AppliquerFermerClick() {
    // Back to the thumbnails, rebuilt with the display options as they are now.
    PageControl1->setCurrentIndex(0);
    Panel_BoutonsSelection->show();
    // The box says "refresh" and the option says "don't watch", hence the negation.
    ModeleArborescence->setOption(QFileSystemModel::DontWatchForChanges,
                                  !AutorefreshShellTreeView->isChecked());
    // Reuses the resize path: it keeps the page number, computes the grid again, gives every frame
    // the present options and fills the page. When no folder has been loaded yet, it returns at
    // once.
    Panel2Resize();
}
