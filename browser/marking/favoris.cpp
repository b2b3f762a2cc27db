/*
 * Keeps the favourites free of repeats and sorted: a refused folder leaves the list untouched, an
 * accepted one is appended, then sorted.
 */
#include "browser/marking/favoris.h"

#include "browser/thumbnails/liste_dossier.h"

#include <algorithm>

namespace vistarel::browser {

bool AjouterFavori(QStringList &favoris, const QString &dossier) {
    if (dossier.isEmpty() || favoris.contains(dossier))
        return false;
    favoris.append(dossier);
    std::stable_sort(favoris.begin(), favoris.end(), AvantDansLAffichage);
    return true;
}

} // namespace vistarel::browser
