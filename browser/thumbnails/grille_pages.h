// Page arithmetic of the thumbnail grid: how many frames fit, how far a page step moves,
// how many pages a folder needs and which files each page shows. Pure functions, no Qt
// widgets: the main window and the viewer both page through these numbers.
#pragma once

#include <cstdint>

namespace vistarel::browser {

struct GrillePages {
    int NbXApercu = 1;         // frames per row
    int NbYApercu = 1;         // rows
    int NbApercus = 1;         // frames per page
    int NbApercusBalayage = 1; // files between the first files of two consecutive pages
    int NbPages = 1;           // slider maximum, at least 1
    int NbPagesImpression = 1; // contact sheets, which never overlap
};

// The grid for a number of columns and rows (each taken as at least 1) and a file count.
// Consecutive pages share one row when there are at least two rows; with a single row a
// step is a whole page. Every file lies on some page and no page is empty beyond the first.
GrillePages CalculerGrillePages(int colonnes, int lignes, int nbFichiers);

// The grid that fits a thumbnail area: frame cells are the frame size plus one pixel.
GrillePages CalculerGrilleZone(int largeurZone, int hauteurZone, int largeurApercu,
                               int hauteurApercu, int nbFichiers);

// Index of the first file shown at a slider position (1-based); positions outside
// 1..NbPages are brought back into it first.
int PremierFichierDePage(const GrillePages &grille, int position);

// The files a page shows: [premier, fin), fin never beyond the file count.
struct PlageFichiers {
    int premier = 0;
    int fin = 0;
};
PlageFichiers FichiersDePage(const GrillePages &grille, int position, int nbFichiers);

// The slider position of the page that shows a file (a later page when pages overlap on it
// and the earlier one also shows it, the earlier one is chosen). -1 for an index outside
// the files.
int PageDuFichier(const GrillePages &grille, int indexFichier, int nbFichiers);

} // namespace vistarel::browser
