// Help from the main window: the main menu's "Aide de l'application" (the preferences' help
// button opens its page's topic itself; the about box is wired with the other commands).
#include "browser/main_window/fen_visu_apercus.h"

#include "browser/dialogs/fen_aide.h"
#include "browser/dialogs/sujets_aide.h"

#include <QAction>
#include <QMenuBar>

void TFen_VisuApercus::BrancherAide() {
    if (auto *aide = menuBar()->findChild<QAction *>(QStringLiteral("AideApplication")))
        connect(aide, &QAction::triggered, this,
                [this] { OuvrirAide(this, vistarel::aide::SujetGeneral()); });
}
