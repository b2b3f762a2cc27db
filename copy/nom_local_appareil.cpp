#include "copy/nom_local_appareil.h"

namespace vistarel::copie {

namespace {

constexpr qsizetype kOctetsMax = 200;
// Longer "extensions" are part of the name.
constexpr qsizetype kExtensionMax = 16;

qsizetype Octets(const QString &s) {
    return s.toUtf8().size();
}

// The text cut to at most `octets` bytes of UTF-8, never inside a character.
QString Couper(const QString &s, qsizetype octets) {
    QString r;
    qsizetype total = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const bool paire = s.at(i).isHighSurrogate() && i + 1 < s.size();
        const QString c = paire ? s.mid(i, 2) : s.mid(i, 1);
        const qsizetype n = Octets(c);
        if (total + n > octets)
            break;
        r += c;
        total += n;
        if (paire)
            ++i;
    }
    return r;
}

// Name and extension (with its dot); no extension for a name that starts with its only dot.
std::pair<QString, QString> Separer(const QString &nom) {
    const qsizetype point = nom.lastIndexOf(QLatin1Char('.'));
    if (point <= 0 || nom.size() - point > kExtensionMax)
        return {nom, QString()};
    return {nom.left(point), nom.mid(point)};
}

} // namespace

QString NomLocalSur(const QString &nomAppareil) {
    QString nom;
    nom.reserve(nomAppareil.size());
    for (const QChar c : nomAppareil) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == u'/' || u == u'\\')
            nom += QLatin1Char('_');
        else
            nom += c;
    }
    nom = nom.trimmed();
    if (nom.isEmpty())
        return QStringLiteral("sans_nom");
    // Leading dots would hide the file (and make "." and ".."): the user must see every
    // file fetched.
    for (qsizetype i = 0; i < nom.size() && nom.at(i) == QLatin1Char('.'); ++i)
        nom[i] = QLatin1Char('_');
    if (Octets(nom) > kOctetsMax) {
        const auto [radical, extension] = Separer(nom);
        nom = Couper(radical, kOctetsMax - Octets(extension)) + extension;
    }
    return nom;
}

QString TNomsLocaux::Reserver(const QString &nomAppareil) {
    const QString sur = NomLocalSur(nomAppareil);
    QString candidat = sur;
    const auto [radical, extension] = Separer(sur);
    for (int i = 1; pris_.contains(candidat.toCaseFolded()); ++i) {
        const QString suffixe = QStringLiteral("-%1").arg(i, 2, 10, QLatin1Char('0'));
        candidat = Couper(radical, kOctetsMax - Octets(suffixe + extension)) + suffixe + extension;
    }
    pris_.insert(candidat.toCaseFolded());
    return candidat;
}

} // namespace vistarel::copie
