/*
 * Turns a step request into the photo to show, along the marked list or by walking cells across
 * pages, and works out the state of the two step buttons. The page walk reads each cell through
 * FichierCase and filters it through TypeFichier. No state is kept between calls, so the caller
 * has to carry the accepted time, position and cell into its next request.
 */
#include "tools/viewer/navigation_visionneuse.h"

#include <QFileInfo>

namespace vistarel::visionneuse {

QString ModelePages::FichierCase(int positionPage, int indexCase) const {
    if (indexCase < 0 || indexCase >= nbApercus)
        return {};
    // Position 3 with a sweep of 10 and cell 2 gives file 22. Position 0 can give a negative
    // index, which yields an empty name like an index past the end.
    const qint64 i = qint64(positionPage - 1) * nbApercusBalayage + indexCase;
    return i >= 0 && i < fichiers.size() ? fichiers.at(i) : QString();
}

QString TypeFichier(const QString &fichier) {
    const QString suffixe = QFileInfo(fichier).suffix();
    if (suffixe.isEmpty() || suffixe.size() > 10)
        return {};
    return suffixe.toUpper();
}

ResultatPas CalculerPas(const ModelePages &pages, const DemandePas &demande) {
    ResultatPas r;
    // A gap of exactly 800 ms is accepted.
    if (demande.dernierPasMs && demande.maintenantMs - *demande.dernierPasMs < IntervallePasMs)
        return r;
    r.accepte = true;

    if (demande.dansListeMarques) {
        // A current file absent from the list counts as entry -1: next lands on the first entry,
        // previous finds nothing.
        const qint64 i = qint64(demande.marques.indexOf(demande.fichierCourant)) + demande.pas;
        if (i >= 0 && i < demande.marques.size()) {
            r.trouve = true;
            r.fichier = demande.marques.at(i);
        }
        return r;
    }

    int position = pages.position;
    int index = demande.indexCase;
    // Every cell of every page is visited at most once per direction.
    const qint64 limite = qint64(pages.fichiers.size()) + qint64(pages.nbApercus) * 2 + 2;
    for (qint64 tour = 0; tour < limite; ++tour) {
        index += demande.pas;
        if (index < 0) {
            if (!pages.PagePrecedentePossible(position))
                return r;
            --position;
            // Lands on the last cell before the next page's files begin, since consecutive pages
            // may overlap. With 12 cells and a sweep of 8, page 2 cell 0 is file 8, so the step
            // back goes to cell 7, file 7.
            index = pages.nbApercusBalayage - 1;
        } else if (index >= pages.nbApercus) {
            if (!pages.PageSuivantePossible(position))
                return r;
            ++position;
            // Skips the cells repeated from the page before: with 12 cells, a sweep of 8 and
            // nbXApercu 4, file 11 ends page 1 and cell 4 of page 2 is file 12.
            index = pages.nbXApercu;
        }
        const QString fichier = pages.FichierCase(position, index);
        const QString type = TypeFichier(fichier);
        if (!type.isEmpty() && pages.typesPhotos.contains(type)) {
            r.trouve = true;
            r.fichier = fichier;
            r.position = position;
            r.indexCase = index;
            return r;
        }
    }
    return r;
}

EtatBoutonsPas BoutonsPourCase(const ModelePages &pages, int indexCase) {
    EtatBoutonsPas e;
    e.precedent = indexCase != 0 || pages.PagePrecedentePossible(pages.position);
    if (indexCase + 1 < pages.nbApercus)
        e.suivant = !pages.FichierCase(pages.position, indexCase + 1).isEmpty();
    else
        e.suivant = pages.PageSuivantePossible(pages.position);
    return e;
}

} // namespace vistarel::visionneuse
