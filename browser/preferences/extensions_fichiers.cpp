/*
 * Reduces file names and typed preference lines to the same form, so that a plain string
 * comparison decides whether a file's type is listed.
 */
#include "browser/preferences/extensions_fichiers.h"

namespace vistarel::browser {

QString ExtensionFichier(const QString &chemin) {
    const qsizetype barre = chemin.lastIndexOf(QLatin1Char('/'));
    const qsizetype point = chemin.lastIndexOf(QLatin1Char('.'));
    // In "/a.b/photo" the dot at 2 lies before the slash at 3 or later, so it belongs to a folder
    // and the result is empty.
    if (point < 0 || point < barre)
        return {};
    return chemin.mid(point + 1, LongueurMaxExtension).toUpper();
}

QStringList NormaliserExtensions(const QStringList &lignes) {
    QStringList resultat;
    for (const QString &ligne : lignes) {
        QString e = ligne.trimmed();
        if (e.startsWith(QLatin1Char('.')))
            e.remove(0, 1);
        // Cut to the same length as in ExtensionFichier, otherwise a longer extension could never
        // match. " .jpg " and "JPG" both become "JPG" and are kept once.
        e = e.left(LongueurMaxExtension).toUpper();
        if (!e.isEmpty() && !resultat.contains(e))
            resultat.append(e);
    }
    return resultat;
}

bool ExtensionDansListe(const QString &chemin, const QStringList &extensionsNormalisees) {
    const QString e = ExtensionFichier(chemin);
    return !e.isEmpty() && extensionsNormalisees.contains(e);
}

} // namespace vistarel::browser
