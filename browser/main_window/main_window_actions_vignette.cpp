// What the thumbnail frames' own actions change in the main window: a renamed file keeps its
// place in the folder's list and in the marked list.
#include "browser/main_window/fen_visu_apercus.h"

#include "browser/marking/liste_marques.h"
#include "browser/thumbnails/apercu_image.h"

void TFen_VisuApercus::BrancherActionsCadre(TApercuImage *apercu) {
    apercu->OnFichierRenomme = [this](TApercuImage *, const QString &ancien,
                                      const QString &nouveau) {
        const qsizetype i = FileList.indexOf(ancien);
        if (i >= 0)
            FileList[i] = nouveau;
        ListeMarques->Renommer(ancien, nouveau);
    };
    apercu->OnDemandeTraiteRaW = [this](TApercuImage *cadre, const QString &raw) {
        ApercuImageDemandeTraiteRaW(cadre, raw);
    };
}
