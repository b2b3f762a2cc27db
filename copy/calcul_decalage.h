// The date-shift calculator of the copy window: from the date a camera wrote and the date it
// should have written, the signed shift (years, days, hours, minutes, seconds) that the copy
// job adds to every shooting date. A camera running ahead gives a negative shift.
#pragma once

#include <QDateTime>

#include <cstdint>

namespace vistarel::copie {

struct TDecalageDate {
    std::int64_t Annees = 0;
    std::int64_t Jours = 0;
    std::int64_t Heures = 0;
    std::int64_t Minutes = 0;
    std::int64_t Secondes = 0;

    bool operator==(const TDecalageDate &) const = default;
};

// Whole years (of 365.25 days) from the first date toward the second, then the rest split
// into days, hours, minutes and seconds. Every part carries the sign of the difference, so
// that adding the parts in that order to dateExif (years as calendar years) gives dateVoulue.
// Both dates are taken as clock readings: no time zone or daylight-saving change between them.
TDecalageDate CalculerDecalage(const QDateTime &dateExif, const QDateTime &dateVoulue);

// Adds a shift to a date the way the copy job does: years as 12 months each, then days,
// hours, minutes and seconds.
QDateTime AppliquerDecalage(const QDateTime &date, const TDecalageDate &decalage);

} // namespace vistarel::copie
