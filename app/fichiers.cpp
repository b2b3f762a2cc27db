/*
 * Answers questions about files and empties work folders, mixing Qt-style path helpers with direct
 * POSIX calls where links and error codes matter. ViderRepertoire decides from the path whether a
 * folder may be emptied, then hands an open descriptor to ViderDossierOuvert, which works from
 * descriptors and no longer from full paths. RaisonPhotoIllisible builds on
 * RaisonFichierInaccessible, so both word an access failure alike. The functions report failure
 * through their results.
 */
#include "app/fichiers.h"

#include "app/utilitaires.h"
#include "platform/base/system_error_text.h"
#include "platform/file_names.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using vistarel::platform::ListFolder;
using vistarel::platform::PathBytes;
using vistarel::platform::PathInfo;

bool CheminExiste(const QString &chemin) {
    if (chemin.isEmpty())
        return false;
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone still counts as existing.
    return ::lstat(PathBytes(chemin).constData(), &st) == 0;
}

namespace {

// Empties the folder open on dirFd: files and links are unlinked, sub-folders emptied by
// recursion through their descriptors (O_NOFOLLOW), so no link is ever followed even if the
// tree changes meanwhile.
bool ViderDossierOuvert(int dirFd, int profondeur) {
    // This function owns dirFd and closes it on every path. The limit bounds both the recursion
    // and the descriptors held open, one per level: depths 0 to 64 are emptied, and anything
    // deeper is left and reported as false.
    if (profondeur > 64) {
        ::close(dirFd);
        return false;
    }
    // From here the stream owns the descriptor, and closedir closes both.
    DIR *dossier = ::fdopendir(dirFd);
    if (!dossier) {
        ::close(dirFd);
        return false;
    }
    bool toutSupprime = true;
    while (dirent *entree = ::readdir(dossier)) {
        const char *nom = entree->d_name;
        if (std::strcmp(nom, ".") == 0 || std::strcmp(nom, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dossier), nom, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // One failure spoils the result but does not stop the loop, so the remaining entries
            // are still deleted.
            toutSupprime = false;
            continue;
        }
        // A link to a folder is not a folder here, since the status is read without following it;
        // it goes to unlinkat. Real sub-folders are emptied but not removed.
        if (S_ISDIR(st.st_mode)) {
            const int sousFd =
                ::openat(::dirfd(dossier), nom, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sousFd < 0 || !ViderDossierOuvert(sousFd, profondeur + 1))
                toutSupprime = false;
        } else if (::unlinkat(::dirfd(dossier), nom, 0) != 0) {
            toutSupprime = false;
        }
    }
    ::closedir(dossier);
    return toutSupprime;
}

} // namespace

bool ViderRepertoire(const QString &dossier) {
    if (dossier.trimmed().isEmpty() || RepertoireAppli.isEmpty())
        return false;
    const PathInfo info(dossier);
    // The link test uses the path as given, because the canonical form below has already resolved
    // its links.
    if (info.isSymLink() || !info.isDir())
        return false;
    const QString cible = info.canonicalFilePath();
    const QString appli = PathInfo(RepertoireAppli).canonicalFilePath();
    if (cible.isEmpty() || appli.isEmpty() || cible == QStringLiteral("/") ||
        cible == PathInfo(QDir::homePath()).canonicalFilePath())
        return false;
    // The added slash rejects both the program folder itself and a neighbour sharing its prefix:
    // with "/opt/app", "/opt/app2/x" is refused.
    if (!cible.startsWith(appli + QLatin1Char('/')))
        return false;
    const int fd =
        ::open(PathBytes(cible).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    return ViderDossierOuvert(fd, 0);
}

QString ListerJpeg(const QString &dossier) {
    const QDir dir(dossier);
    QStringList elements;
    for (const QString &nom : ListFolder(dossier, QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!nom.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            continue;
        QString chemin = PathInfo(dir.filePath(nom)).absoluteFilePath();
        if (chemin.contains(QLatin1Char(' ')) || chemin.contains(QLatin1Char(',')) ||
            chemin.contains(QLatin1Char('"'))) {
            // Inner quotes are doubled before the outer ones are added, otherwise those would be
            // doubled too: a "b".jpg becomes "a ""b"".jpg" at the end of its path.
            chemin.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            chemin = QLatin1Char('"') + chemin + QLatin1Char('"');
        }
        elements.append(chemin);
    }
    return elements.join(QLatin1Char(','));
}

void LireInfosFichier(const QString &chemin, TFichierInfos &infos) {
    const PathInfo info(chemin);
    if (!info.exists()) {
        infos.CreateDateOs.clear();
        infos.CreateDateFormatExif = QStringLiteral("::");
        infos.Taille = 0;
        return;
    }
    const QDateTime modification = info.lastModified();
    const QLocale locale;
    QString texte = locale.toString(modification.date(), QLocale::ShortFormat);
    // A time of exactly midnight is left out, giving the date alone.
    if (modification.time() != QTime(0, 0))
        texte += QLatin1Char(' ') + modification.time().toString(QStringLiteral("HH:mm:ss"));
    infos.CreateDateOs = texte;
    infos.CreateDateFormatExif = modification.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    infos.Taille = info.size();
}

QString RaisonFichierInaccessible(const QString &chemin) {
    // The name is taken before open(), so that no other file call can change errno before it is
    // read.
    const QString nom = PathInfo(chemin).fileName();
    const int fd = ::open(PathBytes(chemin).constData(), O_RDONLY | O_CLOEXEC);
    // Both arguments are replaced in one pass, so a "%2" inside the file name stays as it is.
    if (fd < 0)
        return QStringLiteral("Impossible de lire « %1 » : %2")
            .arg(nom, QString::fromStdString(vistarel::files::SystemErrorText(errno)));
    // Opening a folder read-only succeeds, so its type has to be checked separately.
    struct stat etat {};
    const bool dossier = ::fstat(fd, &etat) == 0 && S_ISDIR(etat.st_mode);
    ::close(fd);
    if (dossier)
        return QStringLiteral("« %1 » est un dossier, pas une photo.").arg(nom);
    return {};
}

// Meant for a photo whose reading has already failed: it ends with a general reason and so never
// returns an empty text.
QString RaisonPhotoIllisible(const QString &chemin, const QString &raisonDecodage) {
    if (QString raison = RaisonFichierInaccessible(chemin); !raison.isEmpty())
        return raison;
    const QString nom = PathInfo(chemin).fileName();
    if (const PathInfo info(chemin); info.isFile() && info.size() == 0)
        return QStringLiteral("« %1 » est un fichier vide, pas une photo.").arg(nom);
    if (!raisonDecodage.isEmpty())
        return raisonDecodage;
    return QStringLiteral("« %1 » n'est pas une image lisible : son format est inconnu ou le "
                          "fichier est endommagé.")
        .arg(nom);
}
