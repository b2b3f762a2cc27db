/*
 * Builds the captions of the paging controls and decides which paging buttons are enabled. The
 * functions keep no state: each result depends on the arguments alone, with page positions counted
 * from 1 and the file pointer from 0.
 */
#include "browser/main_window/textes_pages.h"

namespace vistarel::browser {

BoutonsPages EtatBoutonsPages(int position, int nbPages) {
    // On page 2 of 5 only `debut` is off; on page 4 of 5 only `fin` is off.
    return BoutonsPages{position > 2, position > 1, position < nbPages, position < nbPages - 1};
}

QString TextePremiereAffichee(int pointeur, int nbFichiers) {
    if (nbFichiers <= 0)
        return QString::fromUtf8("Première affichée : 0/0");
    return QString::fromUtf8("Première affichée : %1 / %2").arg(pointeur + 1).arg(nbFichiers);
}

QString TexteNumeroPage(int position, int nbPages) {
    return QStringLiteral("%1 / %2").arg(position).arg(nbPages);
}

QString TexteInfoBullePage(int position, int nbPages, const QString &premierFichier) {
    // The name is substituted last, so a "%1" inside a file name is not taken for a placeholder.
    return QStringLiteral("Page %1 / %2  -  %3")
        .arg(position)
        .arg(nbPages)
        .arg(premierFichier.section(QLatin1Char('/'), -1));
}

QString TextePhotosParPage(int nbApercus) {
    return QStringLiteral("%1 photos par page").arg(nbApercus);
}

QString TexteImpressionPlanches(int nbPagesImpression) {
    if (nbPagesImpression == 1)
        return QString::fromUtf8("Imprimer la planche contact du répertoire");
    return QString::fromUtf8("Imprimer les %1 planche(s) contact du répertoire")
        .arg(nbPagesImpression);
}

} // namespace vistarel::browser
