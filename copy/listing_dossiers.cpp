/*
 * Finds files whose name on disk differs from the expected one by case or by replaced characters.
 * TrouverCopie tries the exact path, then looks in the listings that TListingDossiers keeps for
 * its whole life, so names added to a folder after its first reading are not found there.
 */
#include "copy/listing_dossiers.h"

#include "platform/base/drive_names.h"
#include "platform/file_names.h"

#include <QDir>

using vistarel::platform::ListFolder;
using vistarel::platform::PathBytes;
using vistarel::platform::PathFromBytes;
using vistarel::platform::PathInfo;

namespace vistarel::copie {

QString TListingDossiers::Trouver(const QString &dossier, const QString &nom) {
    auto it = dossiers_.find(dossier);
    if (it == dossiers_.end()) {
        QHash<QString, QString> noms;
        const QStringList entrees =
            ListFolder(dossier, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        // Names that differ only by case share one key, and the last one listed wins.
        for (const QString &entree : entrees)
            noms.insert(entree.toCaseFolded(), entree);
        it = dossiers_.insert(dossier, noms);
    }
    return it->value(nom.toCaseFolded());
}

QString TrouverCopie(const QString &attendu, TListingDossiers &listing) {
    if (PathInfo(attendu).isFile())
        return attendu;
    const PathInfo info(attendu);
    const QString dossier = info.path() + QLatin1Char('/');
    const QString nom = info.fileName();
    QStringList noms{nom};
    const QByteArray octets = PathBytes(nom);
    const std::string_view brut(octets.constData(), size_t(octets.size()));
    if (files::HasCharactersDrivesRefuse(brut))
        noms << PathFromBytes(files::WithRefusedCharactersReplaced(brut));
    for (const QString &essai : noms) {
        if (essai != nom && PathInfo(dossier + essai).isFile())
            return dossier + essai;
        const QString trouve = listing.Trouver(dossier, essai);
        // Checked on the disk again, since the kept listing may be older than a deletion.
        if (!trouve.isEmpty() && PathInfo(dossier + trouve).isFile())
            return dossier + trouve;
    }
    return {};
}

} // namespace vistarel::copie
