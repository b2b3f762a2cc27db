/*
 * Turns track time texts and shooting dates into instants since 1970, and instants back into day
 * names. MillisecondesDeTrace does the strict reading: it checks each field, then passes through
 * SecondesCiviles, which rests on the day count of JoursDepuis1970. SecondesDeTrace rounds its
 * result down, and NomJour and DateIso go the other way through DateDeJour. The two day
 * conversions are inverses and must keep the same epoch shift.
 */
#include "tools/gps/geotag/track_time.h"

#include <cmath>
#include <fmt/format.h>

namespace vistarel::gps {

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t JoursDepuis1970(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end, and grouped in eras of 400
    // years, or 146097 days. For 1970-01-01 the year becomes 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

struct DateCivile {
    std::int64_t annee;
    unsigned mois, jour;
};

DateCivile DateDeJour(std::int64_t z) {
    // The same steps backwards: day 0 becomes 719468, era 4, doe 135080, yoe 369, doy 306, mp 10,
    // hence 1 January. The year goes up by one for January and February, which close the
    // March-based year.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // C++ division truncates towards zero; one is taken off when the signs differ and a remainder
    // is left. FloorDiv(-1, 86400) is thus -1, and the last second of 1969 falls on 31 December.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool EstChiffre(char c) {
    return c >= '0' && c <= '9';
}

// The whole number written in text[at, at + n), or -1 when it is not n digits.
int Nombre(std::string_view text, size_t at, size_t n) {
    // No sign or blank is accepted, so -1 can only mean failure. The callers ask for four digits
    // at most, far from overflowing an int.
    if (at + n > text.size())
        return -1;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (!EstChiffre(text[i]))
            return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

bool Bissextile(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int JoursDuMois(int y, int m) {
    static const int jours[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && Bissextile(y) ? 29 : jours[m - 1];
}

bool EstBlanc(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string DateDeTrace(std::string_view texte) {
    return std::string(texte.substr(0, 10));
}

double HeureDeTrace(std::string_view texte) {
    if (texte.size() < 19)
        return 0;
    const int h = Nombre(texte, 11, 2), m = Nombre(texte, 14, 2), s = Nombre(texte, 17, 2);
    if (h < 0 || m < 0 || s < 0)
        return 0;
    // "2024-06-01T12:30:00" gives 12 / 24 + 30 / 1440, about 0.5208.
    return h / 24.0 + m / 1440.0 + s / 86400.0;
}

std::optional<std::int64_t> MillisecondesDeTrace(std::string_view texte) {
    while (!texte.empty() && EstBlanc(texte.front()))
        texte.remove_prefix(1);
    while (!texte.empty() && EstBlanc(texte.back()))
        texte.remove_suffix(1);
    // The length is tested first because the fixed positions that follow are read without bounds
    // checks.
    if (texte.size() < 19 || texte[4] != '-' || texte[7] != '-' ||
        (texte[10] != 'T' && texte[10] != 't' && texte[10] != ' ') || texte[13] != ':' ||
        texte[16] != ':')
        return std::nullopt;
    const int annee = Nombre(texte, 0, 4), mois = Nombre(texte, 5, 2), jour = Nombre(texte, 8, 2);
    const int heure = Nombre(texte, 11, 2), minute = Nombre(texte, 14, 2),
              seconde = Nombre(texte, 17, 2);
    // The order counts: the month is known to be 1 to 12 before JoursDuMois uses it as an index.
    // Second 60 is let through for leap seconds.
    if (annee < 0 || mois < 1 || mois > 12 || jour < 1 || jour > JoursDuMois(annee, mois) ||
        heure < 0 || heure > 23 || minute < 0 || minute > 59 || seconde < 0 || seconde > 60)
        return std::nullopt;
    size_t i = 19;
    std::int64_t millisecondes = 0;
    if (i < texte.size() && (texte[i] == '.' || texte[i] == ',')) {
        ++i;
        const size_t debut = i;
        while (i < texte.size() && EstChiffre(texte[i])) {
            // Only three digits are kept, but the rest are still consumed so that the zone can be
            // found after them: ".2459" gives 245. Shorter fractions are scaled up below, ".5"
            // becoming 500.
            if (i - debut < 3)
                millisecondes = millisecondes * 10 + (texte[i] - '0');
            ++i;
        }
        if (i == debut)
            return std::nullopt;
        for (size_t n = i - debut; n < 3; ++n)
            millisecondes *= 10;
    }
    // Stays 0 for a text without a zone or with "Z", both read as UTC.
    std::int64_t decalage = 0;
    if (i < texte.size()) {
        const char signe = texte[i];
        if ((signe == 'Z' || signe == 'z') && i + 1 == texte.size()) {
            i = texte.size();
        } else if (signe == '+' || signe == '-') {
            const std::string_view zone = texte.substr(i + 1);
            // zh stays at -1 for a zone of any other length, and Nombre gives -1 for non-digits,
            // so one range test refuses both.
            int zh = -1, zm = 0;
            if (zone.size() == 2)
                zh = Nombre(zone, 0, 2);
            else if (zone.size() == 4)
                zh = Nombre(zone, 0, 2), zm = Nombre(zone, 2, 2);
            else if (zone.size() == 5 && zone[2] == ':')
                zh = Nombre(zone, 0, 2), zm = Nombre(zone, 3, 2);
            if (zh < 0 || zh > 18 || zm < 0 || zm > 59)
                return std::nullopt;
            // The offset is subtracted from the written time: "01:03:34-08:00" has -28800, so the
            // instant is 09:03:34 UTC.
            decalage = (std::int64_t(zh) * 60 + zm) * 60 * (signe == '-' ? -1 : 1);
        } else {
            return std::nullopt;
        }
    }
    // A leap second counts as the last second of its minute.
    const std::int64_t secondes =
        SecondesCiviles(annee, mois, jour, heure, minute, seconde > 59 ? 59 : seconde) - decalage;
    // The fraction is added after the scaling, so it runs forward before 1970 too: 23:59:59.250 on
    // 31 December 1969 is -1000 + 250 = -750.
    return secondes * 1000 + millisecondes;
}

std::optional<std::int64_t> SecondesDeTrace(std::string_view texte) {
    const auto ms = MillisecondesDeTrace(texte);
    if (!ms)
        return std::nullopt;
    // Rounded down, -750 ms belongs to second -1; plain division would give 0.
    return FloorDiv(*ms, 1000);
}

std::int64_t SecondesCiviles(int annee, int mois, int jour, int heure, int minute, int seconde) {
    return JoursDepuis1970(annee, unsigned(mois), unsigned(jour)) * 86400 +
           std::int64_t(heure) * 3600 + minute * 60 + seconde;
}

std::string NomJour(std::int64_t secondes) {
    const DateCivile d = DateDeJour(FloorDiv(secondes, 86400));
    return fmt::format("{:04}{:02}{:02}", d.annee, d.mois, d.jour);
}

std::string DateIso(std::int64_t secondes) {
    const DateCivile d = DateDeJour(FloorDiv(secondes, 86400));
    return fmt::format("{:04}-{:02}-{:02}", d.annee, d.mois, d.jour);
}

std::optional<std::int64_t> SecondesDeDateExif(double joursDepuis1899) {
    // Years 1 to 9999, as the library's dates run.
    if (!std::isfinite(joursDepuis1899) || joursDepuis1899 < -693593.0 ||
        joursDepuis1899 > 2958466.0)
        return std::nullopt;
    // The library counts a date before 1899-12-30 as minus the days plus the time of day.
    double jours = std::trunc(joursDepuis1899);
    // The fraction is taken without its sign, so -1.25 is 29 December 1899 at 06:00, not 18:00 the
    // day before.
    double fraction = std::fabs(joursDepuis1899 - jours);
    const auto secondesDuJour = std::llround(fraction * 86400.0);
    // 25569 is the number of days from 1899-12-30 to 1970-01-01: 45444.5 gives 19875 days and
    // 43200 s, noon on 1 June 2024.
    return (std::int64_t(jours) - 25569) * 86400 + secondesDuJour;
}

} // namespace vistarel::gps
