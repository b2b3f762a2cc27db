/*
 * Turns positions into whole degrees, whole minutes and ten-thousandths of a second, from signed
 * decimal degrees or from typed text. CoordonneeDMS and UnitesDMS both reduce a coordinate to one
 * integer count of 1e-4 seconds, and DeUnites cuts that count up, so rounding happens once, before
 * the cut. The sign never enters the count: it lives in the hemisphere letter until Decimal puts
 * it back. The typed readers share LireNombreSaisi and stop at the first bad field, whose reason
 * is the one reported.
 */
#include "tools/gps/geotag/gps_position.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vistarel::gps {

namespace {

// One degree is 36,000,000 units, so 180 degrees make 6,480,000,000, more than 32 bits hold; the
// counts therefore stay in 64 bits.
constexpr std::int64_t kUnitesParSeconde = 10000;
constexpr std::int64_t kUnitesParMinute = 60 * kUnitesParSeconde;
constexpr std::int64_t kUnitesParDegre = 60 * kUnitesParMinute;

std::string_view SansBlancs(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    return t;
}

std::optional<std::uint32_t> LireEntier(std::string_view texte) {
    texte = SansBlancs(texte);
    // Nine digits give at most 999,999,999, which fits the 32-bit result, so the loop below cannot
    // overflow. Leading zeros count towards the nine.
    if (texte.empty() || texte.size() > 9)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : texte) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + std::uint32_t(c - '0');
    }
    return v;
}

// Expects a count that is not negative. For example 48.8583 degrees is 1,758,898,800 units: 48
// degrees, 2931 whole minutes of which 51 remain after the modulo, and 298,800 units left over,
// that is 29.88 seconds.
TCoordonneeDMS DeUnites(std::int64_t unites, char reference) {
    TCoordonneeDMS c;
    c.Degres = std::uint32_t(unites / kUnitesParDegre);
    c.Minutes = std::uint32_t(unites / kUnitesParMinute % 60);
    c.DixMilliemesDeSeconde = std::uint32_t(unites % kUnitesParMinute);
    c.Reference = reference;
    return c;
}

bool Echec(std::string *erreur, const char *texte) {
    if (erreur)
        *erreur = texte;
    return false;
}

// One coordinate of the degrees-minutes-seconds page in 1e-4 s units; false with the reason.
bool UnitesDMS(std::string_view degres, std::string_view minutes, std::string_view secondes,
               bool latitude, std::int64_t &unites, std::string *erreur) {
    const auto d = LireEntier(degres);
    if (!d || *d > (latitude ? 90u : 180u))
        return Echec(
            erreur, latitude ? "Les degrés de latitude doivent être un nombre entier de 0 à 90."
                             : "Les degrés de longitude doivent être un nombre entier de 0 à 180.");
    const auto m = LireEntier(minutes);
    if (!m || *m > 59)
        return Echec(
            erreur, latitude ? "Les minutes de latitude doivent être un nombre entier de 0 à 59."
                             : "Les minutes de longitude doivent être un nombre entier de 0 à 59.");
    // The limit applies to the seconds before rounding. A typed 59.99996 passes and rounds to
    // 600,000 units, a full minute, which the sum below carries into the minutes.
    const auto s = LireNombreSaisi(secondes);
    if (!s || *s >= 60)
        return Echec(erreur,
                     latitude
                         ? "Les secondes de latitude doivent être un nombre de 0 à 60 (exclu)."
                         : "Les secondes de longitude doivent être un nombre de 0 à 60 (exclu).");
    unites = std::int64_t(*d) * kUnitesParDegre + std::int64_t(*m) * kUnitesParMinute +
             std::llround(*s * double(kUnitesParSeconde));
    // The degree check alone would let 90° 0' 1" through, so the whole sum is compared again;
    // exactly 90° or 180° is accepted.
    if (unites > (latitude ? 90 : 180) * kUnitesParDegre)
        return Echec(erreur, latitude ? "La latitude ne peut pas dépasser 90°."
                                      : "La longitude ne peut pas dépasser 180°.");
    return true;
}

} // namespace

double TCoordonneeDMS::Decimal() const {
    const double v = Degres + Minutes / 60.0 + DixMilliemesDeSeconde / (3600.0 * kUnitesParSeconde);
    return Reference == 'S' || Reference == 'W' ? -v : v;
}

TCoordonneeDMS CoordonneeDMS(double degresSignes, bool latitude) {
    const char reference =
        latitude ? (degresSignes < 0 ? 'S' : 'N') : (degresSignes < 0 ? 'W' : 'E');
    // The argument must be finite, since llround has no defined result otherwise. Rounding the
    // total rather than the seconds is what makes the carry reach minutes and degrees.
    const auto unites = std::llround(std::fabs(degresSignes) * double(kUnitesParDegre));
    return DeUnites(unites, reference);
}

TPositionDMS PositionDMS(const TPosition &position) {
    return {CoordonneeDMS(position.Latitude, true), CoordonneeDMS(position.Longitude, false)};
}

std::optional<double> LireNombreSaisi(std::string_view texte) {
    texte = SansBlancs(texte);
    if (texte.empty() || texte.size() > 40)
        return std::nullopt;
    std::string s(texte);
    int separateurs = 0, chiffres = 0;
    // from_chars ignores the locale and knows only the point, so a comma is rewritten in the copy.
    // Refusing every other character here also rules out signs, exponents, "inf" and "nan".
    for (char &c : s) {
        if (c == ',' || c == '.') {
            c = '.';
            ++separateurs;
        } else if (c >= '0' && c <= '9') {
            ++chiffres;
        } else {
            return std::nullopt;
        }
    }
    if (separateurs > 1 || chiffres == 0)
        return std::nullopt;
    double v = 0;
    // Taken again after a zero is inserted, because the insertion changes the length and may move
    // the characters.
    const char *fin = s.data() + s.size();
    // from_chars does not take a number that starts with its separator.
    if (s.front() == '.')
        s.insert(s.begin(), '0'), fin = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), fin, v, std::chars_format::fixed);
    if (ec != std::errc() || p != fin || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<TPositionDMS> LirePositionDMS(std::string_view latDegres, std::string_view latMinutes,
                                            std::string_view latSecondes, bool nord,
                                            std::string_view lonDegres, std::string_view lonMinutes,
                                            std::string_view lonSecondes, bool est,
                                            std::string *erreur) {
    std::int64_t lat = 0, lon = 0;
    // The longitude is not examined when the latitude is refused, so the latitude's reason is not
    // overwritten.
    if (!UnitesDMS(latDegres, latMinutes, latSecondes, true, lat, erreur) ||
        !UnitesDMS(lonDegres, lonMinutes, lonSecondes, false, lon, erreur))
        return std::nullopt;
    return TPositionDMS{DeUnites(lat, nord ? 'N' : 'S'), DeUnites(lon, est ? 'E' : 'W')};
}

std::optional<TPosition> LirePositionDecimale(std::string_view latitude, bool nord,
                                              std::string_view longitude, bool est,
                                              std::string *erreur) {
    const auto lat = LireNombreSaisi(latitude);
    // No lower bound is needed: LireNombreSaisi refuses a minus sign, and the sign comes from the
    // hemisphere at the end.
    if (!lat || *lat > 90) {
        Echec(erreur,
              "La latitude doit être un nombre décimal de 0 à 90 (N ou S se choisit à côté).");
        return std::nullopt;
    }
    const auto lon = LireNombreSaisi(longitude);
    if (!lon || *lon > 180) {
        Echec(erreur,
              "La longitude doit être un nombre décimal de 0 à 180 (E ou O se choisit à côté).");
        return std::nullopt;
    }
    return TPosition{nord ? *lat : -*lat, est ? *lon : -*lon};
}

bool PositionValide(const TPosition &p) {
    return std::isfinite(p.Latitude) && std::isfinite(p.Longitude) && std::fabs(p.Latitude) <= 90 &&
           std::fabs(p.Longitude) <= 180;
}

} // namespace vistarel::gps
