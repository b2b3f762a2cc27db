/*
 * Moves copy presets between TModeleCopie and the rows of a table. Reading and writing share one
 * fixed column order, and column 0, the name, is the key used to find a row. MemoriserModele ties
 * the rest together: it finds or appends the row, fills it, sorts, saves, then looks the name up
 * again.
 */
#include "copy/modeles_copie.h"

namespace vistarel::copie {

namespace {

QString Txt(TMon_Csv &t, int l, int c) {
    return QString::fromStdString(t.getFieldAsString(l, c));
}
void SetTxt(TMon_Csv &t, int l, int c, const QString &v) {
    t.setFieldAsString(l, c, v.toStdString());
}

} // namespace

// The column numbers must match those of EcrireModele one for one, since nothing else links a
// column to its field.
TModeleCopie LireModele(TMon_Csv &t, int l) {
    TModeleCopie m;
    m.Nom = Txt(t, l, 0);
    m.Renommer = t.getFieldAsBoolean(l, 1);
    m.PageRenommage = t.getFieldAsInteger(l, 2);
    m.Racine = Txt(t, l, 3);
    m.IndiceDepart = t.getFieldAsInteger(l, 4);
    m.NbChiffres = t.getFieldAsInteger(l, 5);
    m.Masque = Txt(t, l, 6);
    m.DateRef = Txt(t, l, 7);
    m.NbChiffresJ0 = t.getFieldAsInteger(l, 8);
    m.Autorotation = t.getFieldAsBoolean(l, 9);
    m.Destination = Txt(t, l, 10);
    m.Sauvegarde1 = t.getFieldAsBoolean(l, 11);
    m.DossierSauvegarde1 = Txt(t, l, 12);
    m.Sauvegarde2 = t.getFieldAsBoolean(l, 13);
    m.DossierSauvegarde2 = Txt(t, l, 14);
    m.ActionSiDoublon = t.getFieldAsInteger(l, 15);
    return m;
}

void EcrireModele(TMon_Csv &t, int l, const TModeleCopie &m) {
    SetTxt(t, l, 0, m.Nom);
    t.setFieldAsBoolean(l, 1, m.Renommer);
    t.setFieldAsInteger(l, 2, m.PageRenommage);
    SetTxt(t, l, 3, m.Racine);
    t.setFieldAsInteger(l, 4, m.IndiceDepart);
    t.setFieldAsInteger(l, 5, m.NbChiffres);
    SetTxt(t, l, 6, m.Masque);
    SetTxt(t, l, 7, m.DateRef);
    t.setFieldAsInteger(l, 8, m.NbChiffresJ0);
    t.setFieldAsBoolean(l, 9, m.Autorotation);
    SetTxt(t, l, 10, m.Destination);
    t.setFieldAsBoolean(l, 11, m.Sauvegarde1);
    SetTxt(t, l, 12, m.DossierSauvegarde1);
    t.setFieldAsBoolean(l, 13, m.Sauvegarde2);
    SetTxt(t, l, 14, m.DossierSauvegarde2);
    t.setFieldAsInteger(l, 15, m.ActionSiDoublon);
}

QStringList NomsModeles(TMon_Csv &t) {
    QStringList noms;
    for (int l = 0; l < t.Count(); ++l)
        noms << Txt(t, l, 0);
    return noms;
}

// The comparison is exact and case-sensitive, so "Mer" and "mer" are two presets; with duplicates,
// the first row wins.
int LigneModele(TMon_Csv &t, const QString &nom) {
    for (int l = 0; l < t.Count(); ++l)
        if (Txt(t, l, 0) == nom)
            return l;
    return -1;
}

int MemoriserModele(TMon_Csv &t, const TModeleCopie &m) {
    int l = LigneModele(t, m.Nom);
    if (l < 0)
        l = t.AddEnreg();
    EcrireModele(t, l, m);
    t.TrierParChamp(0);
    t.Save();
    // Sorting may have moved the row, so the index used for writing no longer holds and the name
    // is searched again.
    return LigneModele(t, m.Nom);
}

} // namespace vistarel::copie
