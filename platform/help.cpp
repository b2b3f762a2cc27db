/*
 * Builds the list of candidate folders, picks the first holding a readable guide, and turns that
 * path plus a topic into a file URL whose fragment is the topic's anchor.
 */
#include "platform/help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vistarel::platform {

QStringList DossiersGuide(const QString &repertoireAppli) {
    const QString executable = QCoreApplication::applicationDirPath();
    QStringList dossiers;
    if (!repertoireAppli.isEmpty())
        dossiers << QDir(repertoireAppli).filePath(QStringLiteral("aide"));
    if (!executable.isEmpty()) {
        dossiers << QDir(executable).filePath(QStringLiteral("aide"));
        // cleanPath folds the "..": "/usr/bin" gives "/usr/share/vistarel/aide".
        dossiers << QDir::cleanPath(executable + QStringLiteral("/../share/vistarel/aide"));
    }
    // When both folders are the same, the first entry stays, so the search order holds.
    dossiers.removeDuplicates();
    return dossiers;
}

QString TrouverGuide(const QStringList &dossiers) {
    for (const QString &dossier : dossiers) {
        const QFileInfo guide(QDir(dossier).filePath(QString::fromLatin1(kFichierGuide)));
        if (guide.isFile() && guide.isReadable())
            return guide.absoluteFilePath();
    }
    return {};
}

QString AncreDuSujet(const QString &sujet) {
    const qsizetype diese = sujet.indexOf(QLatin1Char('#'));
    if (diese < 0)
        return {};
    QString ancre = sujet.mid(diese + 1);
    // Only the last bar and what follows go: "#a|b|outline" gives "a|b".
    const qsizetype barre = ancre.lastIndexOf(QLatin1Char('|'));
    if (barre >= 0)
        ancre.truncate(barre);
    return ancre;
}

QUrl AdresseGuide(const QString &guide, const QString &sujet) {
    QUrl adresse = QUrl::fromLocalFile(guide);
    const QString ancre = AncreDuSujet(sujet);
    // An empty fragment could leave a bare "#" on the URL.
    if (!ancre.isEmpty())
        adresse.setFragment(ancre);
    return adresse;
}

} // namespace vistarel::platform
