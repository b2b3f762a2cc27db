/*
 * Filters the text of an extension list character by character and compares that list with the two
 * others. SeparerExtensions works in two passes: it first drops the lines another list already
 * holds, then looks among the lines left for well-known extensions of the wrong kind, which are
 * reported but kept. Nothing is remembered between calls: the caller passes the lists in, with the
 * edited one as it was before, and gets new lines and messages back.
 */
#include "browser/preferences/regles_extensions.h"

namespace vistarel::browser {

// Compares with ASCII ranges instead of calling toUpper(), so an accented letter is refused, not
// converted. A dot is refused too: ".jpg" comes out as "JPG".
QChar CaractereExtension(QChar c) {
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        c = QChar(c.unicode() - 'a' + 'A');
    if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('\n'))
        return c;
    return {};
}

QString NettoyerTexteExtensions(const QString &texte) {
    QString propre;
    propre.reserve(texte.size());
    for (QChar c : texte) {
        // Text taken from a Qt text document can use these two characters as line breaks. Left as
        // they are, the filter would drop them and join two extensions into one.
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
        const QChar garde = CaractereExtension(c);
        if (!garde.isNull())
            propre.append(garde);
    }
    return propre;
}

QStringList LignesExtensions(const QString &texte) {
    QStringList lignes;
    for (const QString &ligne : texte.split(QLatin1Char('\n')))
        if (!ligne.trimmed().isEmpty())
            lignes << ligne.trimmed();
    return lignes;
}

namespace {

// Only the extension sought is trimmed; the entries of `liste` are compared as they stand, so they
// must come without blanks, as LignesExtensions gives them.
bool Contient(const QStringList &liste, const QString &extension) {
    return liste.contains(extension.trimmed(), Qt::CaseInsensitive);
}

QString DejaDans(const QString &extension, const char *ou) {
    return QStringLiteral("L'extension ") + extension + QStringLiteral(" est déjà dans les ") +
           QString::fromUtf8(ou) + QStringLiteral(" à afficher.");
}

struct Avertissement {
    const char *extension;
    const char *texte;
};

constexpr Avertissement kRawDansVideos[] = {
    {"NEF", "L'extension NEF ne désigne pas une vidéo mais un fichier RAW Nikon"},
    {"CR2", "L'extension CR2 ne désigne pas une vidéo mais un fichier RAW Canon"},
    {"RW2", "L'extension RW2 ne désigne pas une vidéo mais un fichier RAW Panasonic"},
    {"ARW", "L'extension ARW ne désigne pas une vidéo mais un fichier RAW Sony"},
    {"RAF", "L'extension RAF ne désigne pas une vidéo mais un fichier RAW Fuji"},
    {"ORF", "L'extension ORF ne désigne pas une vidéo mais un fichier RAW Olympus"},
};

constexpr Avertissement kVideosDansRaw[] = {
    {"MTS", "L'extension MTS indique une vidéo par une photo RAW"},
    {"AVI", "L'extension AVI indique une vidéo par une photo RAW"},
    {"MOV", "L'extension MOV indique une vidéo par une photo RAW"},
    {"MP4", "L'extension MP4 indique une vidéo par une photo RAW"},
};

} // namespace

TSeparationExtensions SeparerExtensions(ListeExtensions liste, const QStringList &lignes,
                                        const QStringList &avant, const QStringList &photos,
                                        const QStringList &videos, const QStringList &raws) {
    // Where each other list is, and how its message names it.
    struct Autre {
        const QStringList *lignes;
        const char *nom;
    };
    // The order inside each pair matters: when both other lists hold a line, the first one is
    // named in the message and the search stops there, which gives one message per removed line.
    QList<Autre> autres;
    switch (liste) {
    case ListeExtensions::Photos:
        autres = {{&videos, "fichiers vidéo"}, {&raws, "fichiers RAW"}};
        break;
    case ListeExtensions::Videos:
        autres = {{&photos, "fichiers Photo"}, {&raws, "fichiers RAW"}};
        break;
    case ListeExtensions::Raw:
        autres = {{&videos, "fichiers vidéo"}, {&photos, "fichiers Photo"}};
        break;
    }
    TSeparationExtensions r;
    for (const QString &ligne : lignes) {
        bool retiree = false;
        for (const Autre &autre : std::as_const(autres)) {
            if (!ligne.trimmed().isEmpty() && Contient(*autre.lignes, ligne)) {
                r.Messages << DejaDans(ligne.trimmed(), autre.nom);
                retiree = true;
                break;
            }
        }
        // A blank line is never taken for a duplicate, so it stays in the result at its place.
        if (!retiree)
            r.Lignes << ligne;
    }
    // Runs on the kept lines, after the removals: NEF typed among the videos while the RAW list
    // holds it gets only the removal message. If the RAW list lacks it, NEF stays and is warned
    // about, unless `avant` already had it.
    const auto avertir = [&](const auto &table) {
        for (const Avertissement &a : table) {
            const QString e = QLatin1String(a.extension);
            if (Contient(r.Lignes, e) && !Contient(avant, e))
                r.Messages << QString::fromUtf8(a.texte);
        }
    };
    if (liste == ListeExtensions::Videos)
        avertir(kRawDansVideos);
    else if (liste == ListeExtensions::Raw)
        avertir(kVideosDansRaw);
    return r;
}

QStringList ExtensionsRawConnues() {
    return QStringLiteral("3FR;ARW;RW2;CR2;CR3;DNG;MRW;NEF;NRW;ORF;PTX;RAF;SRW;X3F")
        .split(QLatin1Char(';'));
}

// A "jpg" in lower case counts as present and keeps its place: "PNG", "jpg" is unchanged, while
// "PNG", "BMP" becomes "JPG", "PNG", "BMP".
QStringList PhotosAppliquees(QStringList photos) {
    if (!photos.contains(QStringLiteral("JPG"), Qt::CaseInsensitive))
        photos.prepend(QStringLiteral("JPG"));
    return photos;
}

} // namespace vistarel::browser
