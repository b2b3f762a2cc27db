/*
 * Lists a folder's files in display order through the C directory calls, and turns texts from the
 * tree or the user into usable paths. The listing filters each entry by type, then by extension,
 * and sorts what remains once at the end. The other functions are independent helpers that keep no
 * state.
 */
#include "browser/thumbnails/liste_dossier.h"

#include "browser/preferences/extensions_fichiers.h"
#include "platform/file_names.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using vistarel::platform::PathBytes;
using vistarel::platform::PathFromBytes;
using vistarel::platform::PathInfo;

namespace vistarel::browser {

std::optional<QStringList> ListerFichiersAAfficher(const QString &dossier,
                                                   const QStringList &extensions,
                                                   std::vector<quint64> *inodes) {
    const PathInfo dir(dossier);
    if (dossier.isEmpty() || !dir.isDir() || !dir.isReadable())
        return std::nullopt;
    const QStringList normalisees = NormaliserExtensions(extensions);
    QString prefixe = dir.absoluteFilePath();
    if (!prefixe.endsWith(QLatin1Char('/')))
        prefixe += QLatin1Char('/');
    // Names only, one at a time, with the type the folder entry gives: a folder of many
    // thousand files is neither held as file facts nor read with one system call per file.
    DIR *flux = opendir(PathBytes(prefixe).constData());
    if (!flux)
        return std::nullopt;
    struct Entree {
        QString cle; // the name folded, so the sort does not fold it again at each comparison
        QString chemin;
        quint64 inode;
    };
    // Path and inode travel together through the sort, so both results come out in the same order.
    std::vector<Entree> entrees;
    const int descripteur = dirfd(flux);
    while (const dirent *e = readdir(flux)) {
        // The entry's own type settles most cases; only a link or an unknown type costs a system
        // call.
        if (e->d_type != DT_REG) {
            if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
                continue;
            struct stat st {};
            // With flags 0 the call follows links: a link to a regular file is kept, while a
            // broken link or one to a folder is dropped.
            if (fstatat(descripteur, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        const QString nom = PathFromBytes(e->d_name);
        // For a link, d_ino is the number of the link itself, not of the file it points to.
        if (ExtensionDansListe(nom, normalisees))
            entrees.push_back({nom.toCaseFolded(), prefixe + nom, quint64(e->d_ino)});
    }
    closedir(flux);
    std::sort(entrees.begin(), entrees.end(), [](const Entree &a, const Entree &b) {
        const int c = a.cle.compare(b.cle);
        // Every path has the same prefix, so comparing paths here compares the names, case
        // included: IMG.JPG comes before img.jpg.
        return c != 0 ? c < 0 : a.chemin.compare(b.chemin) < 0;
    });
    QStringList fichiers;
    fichiers.reserve(qsizetype(entrees.size()));
    if (inodes) {
        // The caller's vector is emptied first, so its indexes match those of the returned list.
        inodes->clear();
        inodes->reserve(entrees.size());
    }
    for (Entree &e : entrees) {
        fichiers.append(std::move(e.chemin));
        if (inodes)
            inodes->push_back(e.inode);
    }
    return fichiers;
}

bool AvantDansLAffichage(const QString &a, const QString &b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

bool EstCheminFichiers(const QString &chemin) {
    return !chemin.isEmpty() && QDir::isAbsolutePath(chemin);
}

// Spaces inside the path stay: "  /a b " gives "/a b". A text made only of blanks gives an empty
// one, as debut stops at fin.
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
    // Every final separator goes, so "Images/" and "Images" match the same entry.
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
    // The whole text must match, accents and case included. "Pellicule" gives the pictures folder
    // followed by "/Camera Roll/"; an empty sousDossier leaves just the "/" at the end.
    for (const Noeud &n : noeuds) {
        if (t != QString::fromUtf8(n.texte))
            continue;
        const QString base = QStandardPaths::writableLocation(n.ou);
        if (base.isEmpty())
            return {};
        const QString dossier = base + QLatin1Char('/') + QString::fromUtf8(n.sousDossier);
        return PathInfo(dossier).isDir() ? dossier : QString();
    }
    return {};
}

int IndexFichier(const QStringList &fichiers, const QString &chemin) {
    return int(fichiers.indexOf(chemin));
}

} // namespace vistarel::browser
