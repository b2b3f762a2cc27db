// The main window's entries of the photo tools: each opens its tool on the marked photos.
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/main_window/ouverture_outils_photo.h"

TOuvertureOutilsPhoto &OuvertureOutilsPhoto() {
    static TOuvertureOutilsPhoto ouverture;
    return ouverture;
}

void TFen_VisuApercus::Tb_Bt_TagPhotosClick() {
    if (OuvertureOutilsPhoto().Tagger && !FichiersMarques().isEmpty())
        OuvertureOutilsPhoto().Tagger(this, FichiersMarques());
}

void TFen_VisuApercus::Tb_Bt_RecadrerClick() {
    if (OuvertureOutilsPhoto().Recadrer && !FichiersMarques().isEmpty())
        OuvertureOutilsPhoto().Recadrer(this, FichiersMarques(), false);
}

void TFen_VisuApercus::Tb_Bt_RedimensionnerClick() {
    if (OuvertureOutilsPhoto().Recadrer && !FichiersMarques().isEmpty())
        OuvertureOutilsPhoto().Recadrer(this, FichiersMarques(), true);
}

void TFen_VisuApercus::Bt_PatchworkClick() {
    if (OuvertureOutilsPhoto().Patchwork && !FichiersMarques().isEmpty())
        OuvertureOutilsPhoto().Patchwork(this, FichiersMarques());
}
