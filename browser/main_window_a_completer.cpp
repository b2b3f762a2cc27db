// Handlers of the controls whose behaviour belongs to the folder-tree, marked-list,
// preferences, copy and command code. They are wired now so the controls are live; each is
// filled where that behaviour is built.
#include "browser/fen_visu_apercus.h"

#include <QCheckBox>
#include <QFileSystemModel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>

void TFen_VisuApercus::MonShellTreeView1Change() {}
void TFen_VisuApercus::Timer1Timer() {}
void TFen_VisuApercus::TimerMouseWheelTimer() {}
void TFen_VisuApercus::Bt_AvantArriereClick() {}
void TFen_VisuApercus::Bt_DebutClick() {}
void TFen_VisuApercus::Bt_FinClick() {}

void TFen_VisuApercus::LesFichiersMarquesChange() {}
void TFen_VisuApercus::Bt_ToutSelectionnerClick() {}
void TFen_VisuApercus::Bt_SelectRepertoireClick() {}
void TFen_VisuApercus::Bt_ToutDeselectionnerClick() {}
void TFen_VisuApercus::Bt_InverserSelectionPageClick() {}
void TFen_VisuApercus::Bt_SelectionPlusClick() {}
void TFen_VisuApercus::Bt_EffacerListeClick() {}
void TFen_VisuApercus::Bt_EffaceLigneClick() {}
void TFen_VisuApercus::Bt_MonterDescendreClick() {}
void TFen_VisuApercus::Bt_EnregistrerListeClick() {}
void TFen_VisuApercus::Bt_ChargerListeClick() {}
void TFen_VisuApercus::Tb_Bt_GestionListesClick() {}
void TFen_VisuApercus::Bt_CacherFavorisClick() {}
void TFen_VisuApercus::Bt_OuvrirPageFavoritsClick() {}

void TFen_VisuApercus::ListePreferencesClick() {
    // Page navigation of the preferences is plain: the entry's index is the sub-page's.
    const int ligne = ListePreferences->currentRow();
    PagePreferences->setCurrentIndex(ligne < 0 ? 0 : ligne);
}
void TFen_VisuApercus::Bt_AppliquerFermerClick() {
    // Back to the thumbnails; the grid rebuild and the tree's refresh setting come with
    // the thumbnail pages.
    PageControl1->setCurrentIndex(0);
    Panel_BoutonsSelection->show();
    ModeleArborescence->setOption(QFileSystemModel::DontWatchForChanges,
                                  !AutorefreshShellTreeView->isChecked());
}
void TFen_VisuApercus::Bt_AfficherFavorisClick() {}

void TFen_VisuApercus::Bt_CopierClick() {}
void TFen_VisuApercus::TimerLanceurCopiesTimer() {}
void TFen_VisuApercus::TimerControleCopieTimer() {}
void TFen_VisuApercus::Bt_InfosCopieClick() {}
void TFen_VisuApercus::Bt_SmartPhonesClick() {}
void TFen_VisuApercus::Bt_ExtrairePhotosZipClick() {}
void TFen_VisuApercus::Bt_CopieSpecialeClick() {}
void TFen_VisuApercus::Bt_InterrompreControleCopieClick() {}
void TFen_VisuApercus::Bt_ResultCopieFermerClick() {}

void TFen_VisuApercus::Tb_Bt_SupprimerClick() {}
void TFen_VisuApercus::Tb_Bt_ImprimerClick() {}
void TFen_VisuApercus::Tb_Bt_tranferPhotoBoxClick() {}
void TFen_VisuApercus::Tb_Bt_TagPhotosClick() {}
void TFen_VisuApercus::Tb_Bt_RecadrerClick() {}
void TFen_VisuApercus::Tb_Bt_RedimensionnerClick() {}
void TFen_VisuApercus::Tb_Bt_InjecterGPSClick() {}
void TFen_VisuApercus::Bt_PatchworkClick() {}
void TFen_VisuApercus::Bt_RandomClick() {}
void TFen_VisuApercus::Tb_Bt_ZipperClick() {}
