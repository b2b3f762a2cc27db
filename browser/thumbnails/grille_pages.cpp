#include "browser/thumbnails/grille_pages.h"

#include <algorithm>

namespace vistarel::browser {

GrillePages CalculerGrillePages(int colonnes, int lignes, int nbFichiers) {
    GrillePages g;
    g.NbXApercu = std::max(1, colonnes);
    g.NbYApercu = std::max(1, lignes);
    g.NbApercus = g.NbXApercu * g.NbYApercu;
    // Overlapping by one row only makes sense with two rows or more; a single row steps by a
    // whole page, or nothing after the first row could ever be reached.
    g.NbApercusBalayage = g.NbYApercu > 1 ? g.NbApercus - g.NbXApercu : g.NbApercus;
    const int n = std::max(0, nbFichiers);
    if (n <= g.NbApercus) {
        g.NbPages = 1;
        g.NbPagesImpression = 1;
    } else {
        // The last page starts where it still shows the last file: ceil((n - page) / step).
        const std::int64_t reste = std::int64_t(n) - g.NbApercus;
        g.NbPages = int(1 + (reste + g.NbApercusBalayage - 1) / g.NbApercusBalayage);
        g.NbPagesImpression = int((std::int64_t(n) + g.NbApercus - 1) / g.NbApercus);
    }
    return g;
}

GrillePages CalculerGrilleZone(int largeurZone, int hauteurZone, int largeurApercu,
                               int hauteurApercu, int nbFichiers) {
    const int l = std::max(1, largeurApercu + 1);
    const int h = std::max(1, hauteurApercu + 1);
    return CalculerGrillePages(std::max(0, largeurZone) / l, std::max(0, hauteurZone) / h,
                               nbFichiers);
}

int PremierFichierDePage(const GrillePages &grille, int position) {
    const int p = std::clamp(position, 1, std::max(1, grille.NbPages));
    return (p - 1) * grille.NbApercusBalayage;
}

PlageFichiers FichiersDePage(const GrillePages &grille, int position, int nbFichiers) {
    const int n = std::max(0, nbFichiers);
    PlageFichiers plage;
    plage.premier = std::min(PremierFichierDePage(grille, position), n);
    plage.fin = int(std::min<std::int64_t>(n, std::int64_t(plage.premier) + grille.NbApercus));
    return plage;
}

int PageDuFichier(const GrillePages &grille, int indexFichier, int nbFichiers) {
    if (indexFichier < 0 || indexFichier >= nbFichiers)
        return -1;
    return std::min(indexFichier / grille.NbApercusBalayage + 1, std::max(1, grille.NbPages));
}

} // namespace vistarel::browser
