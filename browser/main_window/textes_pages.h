// What the paging controls show for a page: which of the four buttons can be pressed and the
// texts of the labels, the slider's tooltip, the status bar and the contact-sheet menu item.
#pragma once

#include <QString>

namespace vistarel::browser {

struct BoutonsPages {
    bool debut = false;
    bool arriere = false;
    bool avant = false;
    bool fin = false;
};

// The first and last buttons stay off while the previous or next one would do the same.
BoutonsPages EtatBoutonsPages(int position, int nbPages);

inline const char *const TexteChargementEnCours =
    "Chargement des vignettes en cours, <Echappe> pour interrompre.";
inline const char *const TexteInterruption = "Interruption par l'utilisateur.";

// "Première affichée : 13 / 40", or "Première affichée : 0/0" without any file.
QString TextePremiereAffichee(int pointeur, int nbFichiers);
// "2 / 5"
QString TexteNumeroPage(int position, int nbPages);
// "Page 2 / 5  -  IMG_0013.JPG" (the name of the page's first file, without folder)
QString TexteInfoBullePage(int position, int nbPages, const QString &premierFichier);
// "24 photos par page"
QString TextePhotosParPage(int nbApercus);
QString TexteImpressionPlanches(int nbPagesImpression);

} // namespace vistarel::browser
