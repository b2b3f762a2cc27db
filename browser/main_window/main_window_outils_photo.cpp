// The main window's entries of the photo tools: each opens its tool on the marked photos.
// While the tagging, resizing and patchwork windows are open the folder tree ignores its
// changes; after resizing the user says whether the photos stay marked.
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/main_window/ouverture_outils_photo.h"

#include "browser/dialogs/dialogue_tache.h"
#include "browser/marking/liste_marques.h"

#include <QPlainTextEdit>

// The openers live in one function-local static, built at the first call and shared by every
// caller. It is returned by mutable reference, so an opener can be set from outside; until it is,
// the entry that needs it does nothing.
TOuvertureOutilsPhoto &OuvertureOutilsPhoto() {
    static TOuvertureOutilsPhoto ouverture;
    return ouverture;
}

void TFen_VisuApercus::Tb_Bt_TagPhotosClick() {
    const QStringList photos = FichiersMarques();
    if (OuvertureOutilsPhoto().Tagger && !photos.isEmpty())
        SuivreFenetreOutil(OuvertureOutilsPhoto().Tagger(FenetreHote(), photos), true, {});
}

// Cropping and resizing share the Recadrer opener; its last argument is false here and true for
// resizing.
void TFen_VisuApercus::Tb_Bt_RecadrerClick() {
    const QStringList photos = FichiersMarques();
    if (OuvertureOutilsPhoto().Recadrer && !photos.isEmpty())
        SuivreFenetreOutil(OuvertureOutilsPhoto().Recadrer(FenetreHote(), photos, false), false,
                           {});
}

void TFen_VisuApercus::Tb_Bt_RedimensionnerClick() {
    const QStringList photos = FichiersMarques();
    if (!OuvertureOutilsPhoto().Recadrer || photos.isEmpty())
        return;
    // The lambda may run long after this method returns. The QPointer turns null if the host is
    // destroyed meanwhile, and the question then falls back on the main window as its parent.
    QPointer<QWidget> hote = FenetreHote();
    SuivreFenetreOutil(OuvertureOutilsPhoto().Recadrer(hote, photos, true), true, [this, hote] {
        // Counted when the lambda runs, not when the tool opens; with no mark left there is
        // nothing to ask.
        const int n = ListeMarques->Nombre();
        if (n == 0)
            return;
        TDialogueTache question(QStringLiteral("ConserverListe"), QStringLiteral("Vistarel"),
                                QStringLiteral("%1 photos sont encore sélectionnées").arg(n),
                                QStringLiteral("Voulez-vous conserver cette liste de photos ?"),
                                hote ? hote.data() : this);
        question.AjouterLiens({{QStringLiteral("Oui"), {}}, {QStringLiteral("Non"), {}}});
        emit FenetreOperationOuverte(&question);
        // Only the result 1 empties the list; any other result keeps the marks. The page is
        // refreshed after the list is emptied, so that it reads the new state.
        if (question.Demander() == 1) {
            ListeMarques->Vider();
            ActualiserMarquesPage();
        }
    });
}

void TFen_VisuApercus::Bt_PatchworkClick() {
    const QStringList photos = FichiersMarques();
    if (OuvertureOutilsPhoto().Patchwork && !photos.isEmpty())
        SuivreFenetreOutil(OuvertureOutilsPhoto().Patchwork(FenetreHote(), photos), true, {});
}

void TFen_VisuApercus::Tb_Bt_InjecterGPSClick() {
    if (!OuvertureOutilsPhoto().InjecterGPS || FichiersMarques().isEmpty())
        return;
    // One extension per line, trimmed, blank lines dropped: the lines "CR2", " " and " NEF " give
    // CR2 and NEF. The box is read again at each click, so an edit counts at once.
    QStringList extensionsRaw;
    for (const QString &ligne : RawExtensions->toPlainText().split(QLatin1Char('\n')))
        if (!ligne.trimmed().isEmpty())
            extensionsRaw << ligne.trimmed();
    OuvertureOutilsPhoto().InjecterGPS(FenetreHote(), FichiersMarques(), extensionsRaw);
}
