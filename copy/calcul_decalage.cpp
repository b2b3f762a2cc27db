#include "copy/calcul_decalage.h"

#include <cstdlib>

namespace vistarel::copie {

namespace {

// Clock readings compared as such: the same reading in UTC on both sides.
QDateTime EnUtc(const QDateTime &d) {
    return QDateTime(d.date(), d.time(), Qt::UTC);
}

constexpr std::int64_t kSecondesParAn4 = 4LL * 365 * 86400 + 86400; // four years of 365.25 days

} // namespace

TDecalageDate CalculerDecalage(const QDateTime &dateExif, const QDateTime &dateVoulue) {
    TDecalageDate r;
    const QDateTime debut = EnUtc(dateExif);
    const QDateTime fin = EnUtc(dateVoulue);
    const std::int64_t ecart = debut.secsTo(fin);
    if (ecart == 0)
        return r;
    const int signe = ecart < 0 ? -1 : 1;
    // Whole years of 365.25 days: 4·|ecart| / (4 · 365.25 days), in integers.
    std::int64_t annees = (std::llabs(ecart) * 4) / kSecondesParAn4;
    std::int64_t reste = 0;
    for (;;) {
        reste = debut.addMonths(int(signe * annees * 12)).secsTo(fin);
        // A calendar year can be a day longer than 365.25 days: step back so that every part
        // keeps the sign of the whole difference.
        if (annees > 0 && reste != 0 && (reste < 0) != (signe < 0))
            --annees;
        else
            break;
    }
    r.Annees = signe * annees;
    r.Jours = reste / 86400;
    reste %= 86400;
    r.Heures = reste / 3600;
    reste %= 3600;
    r.Minutes = reste / 60;
    r.Secondes = reste % 60;
    return r;
}

QDateTime AppliquerDecalage(const QDateTime &date, const TDecalageDate &d) {
    QDateTime r = EnUtc(date);
    if (d.Annees != 0)
        r = r.addMonths(int(d.Annees * 12));
    if (d.Jours != 0)
        r = r.addSecs(d.Jours * 86400);
    if (d.Heures != 0)
        r = r.addSecs(d.Heures * 3600);
    if (d.Minutes != 0)
        r = r.addSecs(d.Minutes * 60);
    if (d.Secondes != 0)
        r = r.addSecs(d.Secondes);
    return QDateTime(r.date(), r.time(), date.timeSpec() == Qt::UTC ? Qt::UTC : Qt::LocalTime);
}

} // namespace vistarel::copie
