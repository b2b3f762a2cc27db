// The table of outside image applications of the preferences: at most four rows of a name,
// the protect flag, the program's path and the RAW flag. The first complete row is the
// default application; RAW files go to the first complete row whose RAW flag is set.
#pragma once

#include "browser/preferences/grille_appli_contenu.h"

#include <QList>
#include <QString>

#include <optional>

namespace vistarel::browser {

inline constexpr int NombreMaxApplis = 4;

struct TAppliExterne {
    QString Nom;
    bool Proteger = false;
    QString Chemin;
    bool Raw = false;
    bool operator==(const TAppliExterne &) const = default;
};

// The application rows of the stored table (row 0, the header, left out; "X" marks a flag).
QList<TAppliExterne> ApplisDepuisCellules(const TableauCellules &lignes);
// The table with its header, as stored.
TableauCellules CellulesDepuisApplis(const QList<TAppliExterne> &applis);

// Only the rows with both a name and a path, in order, with their own flags.
QList<TAppliExterne> RangerApplis(const QList<TAppliExterne> &applis);

// The application that opens RAW files; nothing when no complete row has the RAW flag.
std::optional<TAppliExterne> AppliPourRaw(const QList<TAppliExterne> &applis);

} // namespace vistarel::browser
