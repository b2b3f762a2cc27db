/*
 * Holds the one signal source, built on first use, that announces changed files.
 */
#include "app/fichiers_modifies.h"

TAnnonceFichiers &AnnonceFichiers() {
    static TAnnonceFichiers annonce;
    return annonce;
}

void AnnoncerFichiersModifies(const QStringList &chemins) {
    if (!chemins.isEmpty())
        emit AnnonceFichiers().FichiersModifies(chemins);
}
