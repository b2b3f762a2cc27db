#include "copy/controle_copie.h"
#include "platform/file_names.h"

using vistarel::platform::PathInfo;

namespace vistarel::copie {

EtatCopie ControlerFichier(const TFichierAControler &fichier) {
    const PathInfo info(fichier.Chemin);
    if (!info.exists() || !info.isFile())
        return EtatCopie::Absente;
    if (fichier.TailleAttendue >= 0 && info.size() != fichier.TailleAttendue)
        return EtatCopie::TailleDifferente;
    return EtatCopie::Presente;
}

bool TControleCopie::Avancer(int n) {
    for (int i = 0; i < n && !Termine(); ++i) {
        const bool photo = faits_ < PhotosTotal();
        const TFichierAControler &f = photo ? photos_[faits_] : raws_[faits_ - PhotosTotal()];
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
