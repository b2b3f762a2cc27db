/*
 * Claims on output names are checked and recorded under one lock, so two threads cannot both
 * obtain the same name; the stop flag is atomic and, once raised, stays up.
 */
#include "tools/sortie_photo/lot_sorties.h"

#include "platform/base/file_error.h"
#include "platform/base/file_identity.h"
#include "platform/file_names.h"

#include <QFile>

using vistarel::platform::PathBytes;
using vistarel::platform::PathInfo;

namespace vistarel::outils {

QString TLotSorties::Cle(const QString &chemin) {
    const PathInfo info(chemin);
    // An existing file reached by two paths or through a link gets a single key. A file not yet
    // created has no canonical path, hence the absolute one.
    const QString canonique = info.canonicalFilePath();
    return canonique.isEmpty() ? info.absoluteFilePath() : canonique;
}

void TLotSorties::Nettoyer(const QString &dossier) {
    nettoyage_.Sweep(PathBytes(PathInfo(dossier).absoluteFilePath()).toStdString());
}

bool TLotSorties::Reserver(const QString &chemin) {
    std::lock_guard verrou(mutex_);
    const QString cle = Cle(chemin);
    if (reserves_.contains(cle))
        return false;
    reserves_.insert(cle);
    return true;
}

void TLotSorties::NoterEchec(int code) {
    if (vistarel::files::IsDiskWideError(code))
        arret_ = true;
}

} // namespace vistarel::outils
