#include "browser/thumbnails/liste_dossier.h"

#include "browser/preferences/extensions_fichiers.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace vistarel::browser {

std::optional<QStringList> ListerFichiersAAfficher(const QString &dossier,
                                                   const QStringList &extensions) {
    const QDir dir(dossier);
    if (dossier.isEmpty() || !dir.exists() || !QFileInfo(dossier).isReadable())
        return std::nullopt;
    const QStringList normalisees = NormaliserExtensions(extensions);
    // Names only, one at a time: a folder of many thousand files never has its file facts
    // held at once.
    QStringList fichiers;
    QDirIterator parcours(dir.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (parcours.hasNext()) {
        parcours.next();
        const QString nom = parcours.fileName();
        if (ExtensionDansListe(nom, normalisees))
            fichiers.append(dir.absoluteFilePath(nom));
    }
    std::sort(fichiers.begin(), fichiers.end(), AvantDansLAffichage);
    return fichiers;
}

bool AvantDansLAffichage(const QString &a, const QString &b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

bool EstCheminFichiers(const QString &chemin) {
    return !chemin.isEmpty() && QDir::isAbsolutePath(chemin);
}

QString NettoyerChemin(const QString &chemin) {
    qsizetype debut = 0;
    qsizetype fin = chemin.size();
    auto aRetirer = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
    while (debut < fin && aRetirer(chemin.at(debut)))
        ++debut;
    while (fin > debut && aRetirer(chemin.at(fin - 1)))
        --fin;
    return chemin.mid(debut, fin - debut);
}

QString DossierSpecial(const QString &texteArbre) {
    QString t = texteArbre;
    while (t.endsWith(QLatin1Char('/')) || t.endsWith(QLatin1Char('\\')))
        t.chop(1);
    struct Noeud {
        const char *texte;
        QStandardPaths::StandardLocation ou;
        const char *sousDossier;
    };
    static const Noeud noeuds[] = {
        {"Documents", QStandardPaths::DocumentsLocation, ""},
        {"Images enregistrées", QStandardPaths::PicturesLocation, "Saved Pictures/"},
        {"Pellicule", QStandardPaths::PicturesLocation, "Camera Roll/"},
        {"Images", QStandardPaths::PicturesLocation, ""},
        {"Musique", QStandardPaths::MusicLocation, ""},
        {"Vidéos", QStandardPaths::MoviesLocation, ""},
    };
    for (const Noeud &n : noeuds) {
        if (t != QString::fromUtf8(n.texte))
            continue;
        const QString base = QStandardPaths::writableLocation(n.ou);
        if (base.isEmpty())
            return {};
        const QString dossier = base + QLatin1Char('/') + QString::fromUtf8(n.sousDossier);
        return QFileInfo(dossier).isDir() ? dossier : QString();
    }
    return {};
}

int IndexFichier(const QStringList &fichiers, const QString &chemin) {
    return int(fichiers.indexOf(chemin));
}

} // namespace vistarel::browser
