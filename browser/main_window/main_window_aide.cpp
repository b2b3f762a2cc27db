// Help from the main window: the main menu's "Aide de l'application", the preferences' help
// button at the topic of the page shown, and "A Propos de l'application".
#include "browser/main_window/fen_visu_apercus.h"

#include "browser/dialogs/fen_aide.h"
#include "browser/dialogs/fen_apropos.h"

#include <QAction>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>

namespace {

const QString kSujetGeneral =
    QStringLiteral("::/Vistarel.html#1.Ce qu'il vous permet de faire :|outline");

// The topic of each preferences page, in the order of their list.
const QString kSujetsPreferences[] = {
    QStringLiteral("::/Vistarel.html#3.1.Page « Affichage » :|outline"),
    QStringLiteral("::/Vistarel.html#3.2.Page « Répertoires » :|outline"),
    QStringLiteral("::/Vistarel.html#3.4.Page « Fichiers affichés » :|outline"),
    QStringLiteral("::/Vistarel.html#3.5.Page « Gestion fichiers associés »:|outline"),
    QStringLiteral("::/Vistarel.html#3.6.Page « Application externe » :|outline"),
};

} // namespace

void TFen_VisuApercus::BrancherAide() {
    if (auto *aide = menuBar()->findChild<QAction *>(QStringLiteral("AideApplication")))
        connect(aide, &QAction::triggered, this, [this] { OuvrirAide(this, kSujetGeneral); });
    if (auto *apropos = menuBar()->findChild<QAction *>(QStringLiteral("AProposApplication")))
        connect(apropos, &QAction::triggered, this, [this] {
            TFen_Apropos boite(this);
            boite.ShowModal();
        });
    if (auto *bouton = TabSheet7->findChild<QPushButton *>(QStringLiteral("Bt_AidePreferences")))
        connect(bouton, &QPushButton::clicked, this, [this] {
            const int page = ListePreferences->currentRow();
            OuvrirAide(this, page >= 0 && page < int(std::size(kSujetsPreferences))
                                 ? kSujetsPreferences[page]
                                 : kSujetGeneral);
        });
}
