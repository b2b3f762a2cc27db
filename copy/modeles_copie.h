// The copy presets of the copy window, kept in "Modeles.db" in the program folder: one row per
// preset, 16 fields, Booleans "1"/"0", rows sorted by name. The date shift is not part of a
// preset.
#pragma once

#include "tools/table/mon_csv.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vistarel::copie {

struct TModeleCopie {
    QString Nom;
    bool Renommer = false;
    std::int32_t PageRenommage = 0; // 0 "Simple", 1 "Avancé"
    QString Racine;
    std::int32_t IndiceDepart = 0;
    std::int32_t NbChiffres = 2;
    QString Masque;
    QString DateRef; // as the date field shows it
    std::int32_t NbChiffresJ0 = 2;
    bool Autorotation = false;
    QString Destination;
    bool Sauvegarde1 = false;
    QString DossierSauvegarde1;
    bool Sauvegarde2 = false;
    QString DossierSauvegarde2;
    std::int32_t ActionSiDoublon = 3; // 1 skip, 2 replace, 3 number

    bool operator==(const TModeleCopie &) const = default;
};

TModeleCopie LireModele(TMon_Csv &table, int ligne);
void EcrireModele(TMon_Csv &table, int ligne, const TModeleCopie &modele);
// The presets' names, in table order.
QStringList NomsModeles(TMon_Csv &table);
// The row of a name, −1 when absent.
int LigneModele(TMon_Csv &table, const QString &nom);
// Writes the preset over the row of its name or appends it, sorts by name and saves; the
// row it ends on. Throws std::system_error when the file cannot be written.
int MemoriserModele(TMon_Csv &table, const TModeleCopie &modele);

} // namespace vistarel::copie
