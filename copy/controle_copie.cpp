#include "copy/controle_copie.h"

#include <QDir>
#include <QFileInfo>

namespace vistarel::copie {

EtatCopie ControlerFichier(const TFichierAControler &fichier) {
    const QFileInfo info(fichier.Chemin);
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

bool ExtensionParmi(const QString &chemin, const QStringList &extensions) {
    const QString ext = QFileInfo(chemin).suffix();
    if (ext.isEmpty())
        return false;
    for (const QString &e : extensions)
        if (ext.compare(e.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

// The source file a destination copies: the source itself, or the file beside it with the
// destination's extension in any case.
QString SourceDe(const QString &source, const QString &destination) {
    const QFileInfo s(source);
    const QString ext = QFileInfo(destination).suffix();
    if (s.suffix().compare(ext, Qt::CaseInsensitive) == 0)
        return s.isFile() ? source : QString();
    const QDir dossier = s.dir();
    const QString base = s.completeBaseName();
    for (const QString &e : {ext, ext.toLower(), ext.toUpper()}) {
        const QString candidat = dossier.filePath(base + QLatin1Char('.') + e);
        if (QFileInfo(candidat).isFile())
            return candidat;
    }
    return {};
}

} // namespace

TListesControle ListesAControler(const QList<QPair<QString, QStringList>> &destinations,
                                 const QStringList &extensionsRaw, bool autorotation) {
    TListesControle r;
    for (const auto &[source, ecrits] : destinations)
        for (const QString &d : ecrits) {
            TFichierAControler f{d, -1};
            const QString suffixe = QFileInfo(d).suffix().toLower();
            const bool tourne = autorotation && (suffixe == QLatin1String("jpg") ||
                                                 suffixe == QLatin1String("jpeg"));
            if (!tourne)
                if (const QString s = SourceDe(source, d); !s.isEmpty())
                    f.TailleAttendue = QFileInfo(s).size();
            (ExtensionParmi(d, extensionsRaw) ? r.Raws : r.Photos) << f;
        }
    return r;
}

} // namespace vistarel::copie
