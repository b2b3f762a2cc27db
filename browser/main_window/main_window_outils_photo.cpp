// The main window's entries of the photo tools: each opens its tool on the marked photos.
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/main_window/ouverture_outils_photo.h"

#include <QPlainTextEdit>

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

void TFen_VisuApercus::Tb_Bt_InjecterGPSClick() {
    if (!OuvertureOutilsPhoto().InjecterGPS || FichiersMarques().isEmpty())
        return;
    QStringList extensionsRaw;
    for (const QString &ligne : RawExtensions->toPlainText().split(QLatin1Char('\n')))
        if (!ligne.trimmed().isEmpty())
            extensionsRaw << ligne.trimmed();
    OuvertureOutilsPhoto().InjecterGPS(this, FichiersMarques(), extensionsRaw);
}
