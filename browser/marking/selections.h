// The rules of the selections that mark many files at once: the range between two clicked
// thumbnails, the files of a folder by type and by name. Pure functions over paths and frame
// indexes; the main window applies their answers to the marked list and the frames.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vistarel::browser {

// Frames to mark before the clicked frame toggles itself: those from the first marked frame
// (included) towards the clicked one (excluded), in either direction.
std::vector<int> CasesAMarquerEntre(int premiereMarque, int caseCliquee);

enum class PositionNom { NImporteOu = 0, Debut = 1, Fin = 2 };

struct CritereNom {
    QString texte;
    PositionNom position = PositionNom::NImporteOu;
    QStringList extensions; // the ticked ones; compared upper-cased
    bool respecterCasse = false;
};

// Whether a file matches: its extension is among the ticked ones and its name without folder
// and extension contains, starts with or really ends with the text (upper-cased on both sides
// unless the case is respected). An empty text matches nothing.
bool CorrespondAuNom(const QString &chemin, const CritereNom &critere);

// The files of a folder (in its order) that a selection by name appends.
QStringList FichiersSelonNom(const QStringList &fichiers, const CritereNom &critere);

// The files whose extension is in one of the preference lists (lines as typed).
QStringList FichiersDeType(const QStringList &fichiers, const QStringList &extensions);

} // namespace vistarel::browser
