// Numbers and dates as the Windows program showed them: Delphi's "%g" family (general format:
// a given number of significant digits, fixed notation unless the number is too large or
// below 1E-4, trailing zeros dropped, "1E-5" style exponents) with the user's decimal
// separator, and the "long date à long time" form of the user's locale.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace vistarel::tools {

// Delphi's Format("%.<precision>g"): at most `precision` significant digits (1 to 18),
// rounded to nearest; scientific notation ("1,5E-7", "1E20") when the decimal exponent is
// below -4 or at least `precision`; "NAN", "INF" and "-INF" for the special values.
QString FormatGeneral(double value, int precision, const QString &decimalSeparator);

// Delphi's "%g": fifteen significant digits.
inline QString FormatG(double value, const QString &decimalSeparator) {
    return FormatGeneral(value, 15, decimalSeparator);
}

// The locale's decimal separator, as shown to the user.
QString SeparateurDecimal(const QLocale &locale = QLocale());

// The locale's long date, " à " and its long time (the form "dddddd \"à\" tt"). An Exif time
// has no time zone, so the zone part of the locale's long time format is left out.
QString DateHeureLongue(const QDateTime &dateHeure, const QLocale &locale = QLocale());

} // namespace vistarel::tools
