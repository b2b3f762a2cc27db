/*
 * Reads coordinate texts into signed degrees and writes degrees back into a map address, both
 * without the locale. LireCoordonnee refuses whatever it cannot read whole or finds out of range.
 * AdresseCarte checks no range itself and formats each value through TexteCoordonnee.
 */
#include "browser/commands/adresse_carte.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <string>

namespace vistarel::browser {

std::optional<double> LireCoordonnee(const QString &texte, bool latitude) {
    QString t = texte.trimmed();
    double signe = 1.0;
    // A hemisphere letter before or after the number.
    if (!t.isEmpty()) {
        // Only the letters of the requested axis are known: "2.35 E" read as a latitude keeps its
        // E and is refused by the parse below.
        const QChar sud = QLatin1Char(latitude ? 'S' : 'W');
        const QChar nord = QLatin1Char(latitude ? 'N' : 'E');
        const QChar avant = t.front().toUpper(), apres = t.back().toUpper();
        if (apres == sud || apres == nord) {
            signe = apres == sud ? -1.0 : 1.0;
            t.chop(1);
        } else if (avant == sud || avant == nord) {
            signe = avant == sud ? -1.0 : 1.0;
            t.remove(0, 1);
        }
        t = t.trimmed();
    }
    // The decimal separator the text was written with: the first comma is the decimal one.
    const int virgule = int(t.indexOf(QLatin1Char(',')));
    // Only the first comma is replaced; a second one stops the parse early and the text is
    // refused.
    if (virgule >= 0)
        t[virgule] = QLatin1Char('.');
    const std::string s = t.toStdString();
    if (s.empty() || s.front() == '+')
        return std::nullopt;
    double valeur = 0;
    // from_chars ignores the locale, and `fin` must reach the end so that trailing text is
    // refused. It also accepts "nan", which the range test would let through because comparisons
    // with it are false.
    const auto [fin, erreur] = std::from_chars(s.data(), s.data() + s.size(), valeur);
    if (erreur != std::errc() || fin != s.data() + s.size() || !std::isfinite(valeur))
        return std::nullopt;
    valeur *= signe;
    if (std::fabs(valeur) > (latitude ? 90.0 : 180.0))
        return std::nullopt;
    return valeur;
}

QString TexteCoordonnee(double degres) {
    std::string s = fmt::format("{:.8f}", degres);
    // Stops at the point, so the zeros of a whole number stay: 100 goes from "100.00000000" to
    // "100." and then "100".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // A tiny negative value such as -0.000000001 rounds to "-0.00000000" and is trimmed to "-0".
    if (s == "-0")
        s = "0";
    return QString::fromStdString(s);
}

QUrl AdresseCarte(double latitude, double longitude) {
    const QString position =
        TexteCoordonnee(latitude) + QLatin1Char(',') + TexteCoordonnee(longitude);
    return QUrl(QString::fromLatin1(kServiceCarte) + QStringLiteral("maps/place/") + position +
                QStringLiteral("/@") + position + QStringLiteral(",1538m/data=!3m1!1e3"));
}

} // namespace vistarel::browser
