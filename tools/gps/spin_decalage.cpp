/*
 * A spin box for an hour offset held in minutes, from -14:00 to +14:00. Texte and Minutes convert
 * between value and text, and the three overrides rely on them, so what is displayed can be typed
 * back.
 */
#include "tools/gps/spin_decalage.h"

#include <QRegularExpression>

#include <cmath>

TSpinDecalage::TSpinDecalage(QWidget *parent) : QSpinBox(parent) {
    setRange(-14 * 60, 14 * 60);
    setSingleStep(60);
    setValue(0);
}

QString TSpinDecalage::Texte(int minutes) {
    // The sign is written apart because -30 / 60 is 0 and would lose it; -30 reads "-0:30".
    const QString signe = minutes < 0 ? QStringLiteral("-") : QString();
    const int a = std::abs(minutes);
    if (a % 60 == 0)
        return signe + QString::number(a / 60);
    return signe + QStringLiteral("%1:%2").arg(a / 60).arg(a % 60, 2, 10, QLatin1Char('0'));
}

std::optional<int> TSpinDecalage::Minutes(const QString &texte) {
    static const QRegularExpression heures(
        QStringLiteral("^\\s*([+-]?)(\\d{1,2})(?::(\\d{2}))?\\s*$"));
    static const QRegularExpression decimales(
        QStringLiteral("^\\s*([+-]?)(\\d{1,2})[.,](\\d{1,4})\\s*$"));
    int minutes = 0;
    QString signe;
    if (const auto m = heures.match(texte); m.hasMatch()) {
        signe = m.captured(1);
        const int mm = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
        if (mm > 59)
            return std::nullopt;
        minutes = m.captured(2).toInt() * 60 + mm;
    } else if (const auto d = decimales.match(texte); d.hasMatch()) {
        signe = d.captured(1);
        const double fraction = (QStringLiteral("0.") + d.captured(3)).toDouble() * 60;
        // Only fractions worth whole minutes pass: "5,75" is 345, while "5.33" would be 19.8
        // minutes past 5 and is refused. The tolerance absorbs floating-point error.
        if (std::fabs(fraction - std::round(fraction)) > 1e-9)
            return std::nullopt;
        minutes = d.captured(2).toInt() * 60 + int(std::lround(fraction));
    } else {
        return std::nullopt;
    }
    // Tested before the sign is applied, so one bound serves both directions.
    if (minutes > 14 * 60)
        return std::nullopt;
    return signe == QLatin1String("-") ? -minutes : minutes;
}

QString TSpinDecalage::textFromValue(int value) const {
    return Texte(value);
}

int TSpinDecalage::valueFromText(const QString &text) const {
    // Unreadable text leaves the current value in place.
    return Minutes(text).value_or(value());
}

QValidator::State TSpinDecalage::validate(QString &input, int &) const {
    if (Minutes(input))
        return QValidator::Acceptable;
    // Text that may still become valid, such as "-", "5:" or an empty field, must be Intermediate,
    // or Qt would block the typing.
    static const QRegularExpression enCours(
        QStringLiteral("^\\s*[+-]?\\d{0,2}([:.,]\\d{0,4})?\\s*$"));
    return enCours.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}
