/*
 * Turns a double into a string of digits and a decimal exponent, rounds that string, then lays it
 * out as fixed or scientific text; dates and times go through QLocale. The number path reads no
 * locale itself: the caller passes the decimal separator, which SeparateurDecimal takes from a
 * QLocale. DateHeureLongue edits the locale's long time pattern first, so the zone fields are gone
 * before the time is rendered.
 */
#include "tools/exif_window/format_delphi.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace vistarel::tools {

QString FormatGeneral(double value, int precision, const QString &decimalSeparator) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0"); // no "-0"
    // At 17 or 18 no rounding takes place below, since only 17 digits are produced.
    precision = std::clamp(precision, 1, 18);

    // Seventeen significant digits identify the double; they are then rounded half up (away
    // from zero) to the precision, as Delphi's decimal conversion does.
    const std::string scientific = fmt::format("{:.16e}", std::fabs(value));
    const size_t e = scientific.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (scientific[i] != '.')
            digits += scientific[i];
    int exponent = 0;
    const char *first = scientific.data() + e + 1;
    // from_chars accepts a minus sign but not a plus, so "e+02" would otherwise leave the exponent
    // at 0.
    if (*first == '+')
        ++first;
    std::from_chars(first, scientific.data() + scientific.size(), exponent);
    if (digits.size() > size_t(precision)) {
        const bool up = digits[size_t(precision)] >= '5';
        digits.resize(size_t(precision));
        if (up) {
            size_t i = digits.size();
            // The carry runs left through the nines. At precision 3, 9.996 gives "999", then
            // "000", then "100" with the exponent raised from 0 to 1, hence "10".
            while (i > 0 && digits[i - 1] == '9')
                digits[--i] = '0';
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                digits.pop_back();
                ++exponent;
            } else {
                ++digits[i - 1];
            }
        }
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    QString text = value < 0 ? QStringLiteral("-") : QString();
    // The exponent is the one after rounding: 999.6 at precision 3 has become 1 with exponent 3
    // and reads "1E3".
    if (exponent < -4 || exponent >= precision) {
        text += QLatin1Char(digits[0]);
        if (digits.size() > 1)
            text += decimalSeparator +
                    QString::fromLatin1(digits.data() + 1, qsizetype(digits.size() - 1));
        text += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent >= 0) {
        const size_t whole = size_t(exponent) + 1;
        if (digits.size() <= whole) {
            text += QString::fromLatin1(digits.data(), qsizetype(digits.size()));
            text += QString(qsizetype(whole - digits.size()), QLatin1Char('0'));
        } else {
            text += QString::fromLatin1(digits.data(), qsizetype(whole)) + decimalSeparator +
                    QString::fromLatin1(digits.data() + whole, qsizetype(digits.size() - whole));
        }
    } else {
        // 0.00015 has exponent -4, so three zeros come before "15".
        text += QLatin1Char('0') + decimalSeparator +
                QString(qsizetype(-exponent - 1), QLatin1Char('0')) +
                QString::fromLatin1(digits.data(), qsizetype(digits.size()));
    }
    return text;
}

QString SeparateurDecimal(const QLocale &locale) {
    return locale.decimalPoint();
}

namespace {

// The format without its time-zone fields ("t" runs outside quoted text).
QString SansFuseauHoraire(const QString &format) {
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        // Quotes are copied too, so literals stay literal; a doubled quote toggles twice and
        // leaves the state as it was.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        result += c;
    }
    // Dropping a trailing zone field leaves its blank behind.
    return result.trimmed();
}

} // namespace

QString DateHeureLongue(const QDateTime &dateHeure, const QLocale &locale) {
    const QString heure = locale.toString(
        dateHeure.time(), SansFuseauHoraire(locale.timeFormat(QLocale::LongFormat)));
    return locale.toString(dateHeure.date(), QLocale::LongFormat) + QStringLiteral(" à ") + heure;
}

} // namespace vistarel::tools
