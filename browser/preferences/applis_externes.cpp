/*
 * Converts the applications table between stored cells and typed rows, and picks the RAW
 * application. Both conversions must keep the same column order: name, protect flag, path, RAW
 * flag.
 */
#include "browser/preferences/applis_externes.h"

namespace vistarel::browser {

namespace {

const QString kCoche = QStringLiteral("X");

} // namespace

QList<TAppliExterne> ApplisDepuisCellules(const TableauCellules &lignes) {
    QList<TAppliExterne> applis;
    // Starting at 1 skips the header and also copes with an empty table. value() gives an empty
    // string for a missing cell, so a short row yields unset flags. A lowercase "x" does not count
    // as a mark.
    for (qsizetype r = 1; r < lignes.size(); ++r) {
        const QStringList &l = lignes[r];
        applis.append({l.value(0), l.value(1).trimmed() == kCoche, l.value(2),
                       l.value(3).trimmed() == kCoche});
    }
    return applis;
}

TableauCellules CellulesDepuisApplis(const QList<TAppliExterne> &applis) {
    TableauCellules lignes{{QStringLiteral("Nom de l'appli..."), QStringLiteral("Prot."),
                            QStringLiteral("Chemin d'accès"), QStringLiteral("Raw")}};
    for (const TAppliExterne &a : applis)
        lignes.append(
            {a.Nom, a.Proteger ? kCoche : QString(), a.Chemin, a.Raw ? kCoche : QString()});
    return lignes;
}

QList<TAppliExterne> RangerApplis(const QList<TAppliExterne> &applis) {
    QList<TAppliExterne> gardees;
    for (const TAppliExterne &a : applis)
        if (!a.Nom.trimmed().isEmpty() && !a.Chemin.trimmed().isEmpty())
            gardees.append(a);
    return gardees;
}

std::optional<TAppliExterne> AppliPourRaw(const QList<TAppliExterne> &applis) {
    // Filtering first means a RAW row lacking its path is passed over in favour of a later
    // complete one.
    for (const TAppliExterne &a : RangerApplis(applis))
        if (a.Raw)
            return a;
    return std::nullopt;
}

} // namespace vistarel::browser
