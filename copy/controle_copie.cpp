/*
 * Compares what a copy was meant to write with what the disk holds. ListesAControler builds the
 * two lists, and Avancer walks them with one counter, so that repeated calls resume where the last
 * one ended.
 */
#include "copy/controle_copie.h"
#include "copy/listing_dossiers.h"
#include "platform/file_names.h"

using vistarel::platform::PathInfo;

namespace vistarel::copie {

EtatCopie ControlerFichier(const TFichierAControler &fichier) {
    // A copy whose drive changed the case of its name counts: it is there.
    TListingDossiers listing;
    const QString trouve = TrouverCopie(fichier.Chemin, listing);
    if (trouve.isEmpty())
        return EtatCopie::Absente;
    const PathInfo info(trouve);
    if (fichier.TailleAttendue >= 0 && info.size() != fichier.TailleAttendue)
        return EtatCopie::TailleDifferente;
    return EtatCopie::Presente;
}

bool TControleCopie::Avancer(int n) {
    for (int i = 0; i < n && !Termine(); ++i) {
        const bool photo = faits_ < PhotosTotal();
        // One index runs through both lists: with 3 photos, index 3 is raws_[0].
        const TFichierAControler &f = photo ? photos_[faits_] : raws_[faits_ - PhotosTotal()];
        // A missing file and one of the wrong size go into the same list, without the reason.
        if (ControlerFichier(f) != EtatCopie::Presente)
            (photo ? photosErreur_ : rawErreur_) << f.Chemin;
        ++faits_;
    }
    return Termine();
}

TListesControle ListesAControler(const QStringList &photos, const QStringList &raws,
                                 const QHash<QString, qint64> &taillesAttendues) {
    TListesControle r;
    for (const QString &p : photos)
        r.Photos << TFichierAControler{p, taillesAttendues.value(p, -1)};
    for (const QString &p : raws)
        r.Raws << TFichierAControler{p, taillesAttendues.value(p, -1)};
    return r;
}

} // namespace vistarel::copie
