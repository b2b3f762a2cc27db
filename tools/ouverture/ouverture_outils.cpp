/*
 * Fills the table of entries reached through OuvertureOutilsPhoto() with lambdas that build a
 * tool's window, hand it the photos or the video, and show it through Montrer. Each lambda keeps
 * the storage pointer by value and passes it to the window it makes, so the storage must outlive
 * the use of these entries.
 */
#include "tools/ouverture/ouverture_outils.h"

#include "browser/main_window/ouverture_outils_photo.h"
#include "tools/crop/fen_principale_recadrer.h"
#include "tools/gps/fen_injecter_gps2exif.h"
#include "tools/patchwork/fen_patchwork.h"
#include "tools/tagging/fen_tagger_photos.h"
#include "tools/video_stills/fen_extract_photos.h"

#include <QComboBox>

namespace {

// Each window is modal to the application and frees itself when closed; the caller's event
// loop goes on meanwhile.
template <class Fenetre> Fenetre *Montrer(Fenetre *fenetre) {
    fenetre->setAttribute(Qt::WA_DeleteOnClose);
    fenetre->setWindowModality(Qt::ApplicationModal);
    fenetre->show();
    return fenetre;
}

} // namespace

void InstallerOutilsPhoto(vistarel::platform::FormStorage *stockage) {
    auto &o = OuvertureOutilsPhoto();
    o.Recadrer = [stockage](QWidget *parent, const QStringList &photos, bool redimensionner) {
        auto *f = new TFen_PrincipaleRecadrer(parent, stockage);
        f->OuvrirPour(redimensionner);
        f->AjouterFichiers(photos);
        // The window deletes itself once closed, so a caller that keeps this pointer must not use
        // it after that.
        return static_cast<QWidget *>(Montrer(f));
    };
    o.Tagger = [stockage](QWidget *parent, const QStringList &photos) {
        auto *f = new TFenTaggerPhotos(parent, stockage);
        f->DefinirPhotos(photos);
        return static_cast<QWidget *>(Montrer(f));
    };
    o.Patchwork = [stockage](QWidget *parent, const QStringList &photos) {
        auto *f = new TFen_Patchwork(parent, stockage);
        // setListePhotos splits its text at line feeds, so the paths are joined with that same
        // character.
        f->setListePhotos(photos.join(QLatin1Char('\n')));
        return static_cast<QWidget *>(Montrer(f));
    };
    o.ExtrairePhotosVideo = [stockage](QWidget *parent, const QString &video) {
        auto *f = new TFen_ExtractPhotos(parent, stockage);
        f->FichierVideo = video;
        // This entry returns nothing, so the pointer from Montrer is dropped and the window alone
        // sees to its own end.
        Montrer(f);
    };
    o.InjecterGPS = [stockage](QWidget *parent, const QStringList &photos,
                               const QStringList &extensionsRaw) {
        auto *f = new TFen_InjecterGPS2Exif(stockage, parent);
        f->LesExtensionsRaw = extensionsRaw;
        f->AjouterFichiers(photos);
        Montrer(f);
    };
}
