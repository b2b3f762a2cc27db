/*
 * Adds a folder once and sorts the whole list again, ignoring case.
 */
#include "browser/favoris.h"

#include <algorithm>

namespace vistarel::browser {

bool AjouterFavori(QStringList &favoris, const QString &dossier) {
    if (dossier.isEmpty() || favoris.contains(dossier))
        return false;
    favoris.append(dossier);
    std::stable_sort(favoris.begin(), favoris.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        // Names differing only in case count as distinct favourites; this fixes their order,
        // "Photos" before "photos".
        return c != 0 ? c < 0 : a < b;
    });
    return true;
}

} // namespace vistarel::browser
