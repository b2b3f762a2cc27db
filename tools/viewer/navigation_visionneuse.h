// Previous and next in the viewer, as pure functions over the main window's paging: which
// photo a step lands on, whether the page must change for it, and the state of the two
// step buttons for a cell. Nothing here touches a widget or reads the clock: the caller
// passes the time, so a test drives the debounce by hand.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vistarel::visionneuse {

// The main window's pages as the viewer sees them. The page at slider position p shows the
// files from (p - 1) x nbApercusBalayage on, in cells 0..nbApercus-1; a cell past the last
// file is empty.
struct ModelePages {
    QStringList fichiers;
    int position = 1; // slider position of the page shown, 1..nbPages
    int nbPages = 1;
    int nbApercus = 1;
    int nbXApercu = 1;
    int nbApercusBalayage = 1;
    // Photo types the viewer stops on, upper case, without the dot.
    QStringList typesPhotos;

    // The file of a cell of the page at a slider position, empty for an empty cell.
    QString FichierCase(int positionPage, int indexCase) const;
    bool PagePrecedentePossible(int positionPage) const { return positionPage > 1; }
    bool PageSuivantePossible(int positionPage) const { return positionPage < nbPages; }
};

// Steps closer together than this are ignored.
inline constexpr qint64 IntervallePasMs = 800;

struct DemandePas {
    int pas = 1;       // -1 previous, +1 next
    int indexCase = 0; // the cell of the photo shown
    qint64 maintenantMs = 0;
    std::optional<qint64> dernierPasMs; // the last accepted step, none before the first
    // Through the marked list instead of the pages (its box visible and ticked).
    bool dansListeMarques = false;
    QStringList marques;
    QString fichierCourant;
};

struct ResultatPas {
    bool accepte = false; // outside the debounce interval: its time becomes the last step's
    bool trouve = false;  // a photo to show
    QString fichier;
    // Paging: the slider position whose page holds the photo, and its cell there.
    int position = 0;
    int indexCase = -1;
};

// Where a step goes. Through the pages, the search moves one cell at a time, turning the
// page at either edge when the page buttons allow it, and stops on the first cell whose
// extension is a photo type (videos and empty cells are passed over); at the first or last
// page it ends without a photo. Through the marked list, it moves one entry and ends
// without a photo past either end.
ResultatPas CalculerPas(const ModelePages &pages, const DemandePas &demande);

// The extension as the type lists hold it: without the dot, upper case, at most 10 characters
// (longer ones match nothing).
QString TypeFichier(const QString &fichier);

struct EtatBoutonsPas {
    bool precedent = false;
    bool suivant = false;
};

// "Précédent": the cell is not the first of the page, or there is a page before. "Suivant":
// the next cell holds a file; on the page's last cell, there is a page after.
EtatBoutonsPas BoutonsPourCase(const ModelePages &pages, int indexCase);

} // namespace vistarel::visionneuse
