// The web map's page of a photo's position. The coordinates come from a thumbnail as texts
// (written with the user's decimal separator, or with a hemisphere letter); the address is
// built from their values without the locale: a point as the decimal separator, south and
// west negative.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vistarel::browser {

// The map service (its host and the start of its addresses).
inline constexpr char kServiceCarte[] = "https://www.google.com/";

// A coordinate text as signed decimal degrees: "48,8566", "48.8566", "-2.35", "33.9 S";
// nothing when it is not a number or lies beyond 90 (latitude) or 180 (longitude) degrees.
std::optional<double> LireCoordonnee(const QString &texte, bool latitude);

// A coordinate for the address: a point, at most 8 decimals, no trailing zeros ("48.8566").
QString TexteCoordonnee(double degres);

// kServiceCarte + "maps/place/" + lat + "," + lon + "/@" + lat + "," + lon +
// ",1538m/data=!3m1!1e3".
QUrl AdresseCarte(double latitude, double longitude);

} // namespace vistarel::browser
