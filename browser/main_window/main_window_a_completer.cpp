// Handlers of the controls whose behaviour belongs to the preferences, copy and command
// code. They are wired now so the controls are live; each is filled where that behaviour is
// built.
#include "browser/main_window/fen_visu_apercus.h"

#include <QCheckBox>
#include <QFileSystemModel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>

void TFen_VisuApercus::ListePreferencesClick() {
    // Page navigation of the preferences is plain: the entry's index is the sub-page's.
    const int ligne = ListePreferences->currentRow();
    PagePreferences->setCurrentIndex(ligne < 0 ? 0 : ligne);
}
void TFen_VisuApercus::Bt_AppliquerFermerClick() {
    // Back to the thumbnails, rebuilt with the display options as they are now.
    PageControl1->setCurrentIndex(0);
    Panel_BoutonsSelection->show();
    ModeleArborescence->setOption(QFileSystemModel::DontWatchForChanges,
                                  !AutorefreshShellTreeView->isChecked());
    Panel2Resize();
}

void TFen_VisuApercus::Tb_Bt_ImprimerClick() {}
void TFen_VisuApercus::Tb_Bt_tranferPhotoBoxClick() {}
void TFen_VisuApercus::Tb_Bt_InjecterGPSClick() {}
