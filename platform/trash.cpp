/*
 * Moves one file into the user's home trash and words each failure in French. MoveToTrash walks up
 * from the trash path to learn which folders are missing, makes them, checks that a real folder
 * now stands there, and only then hands the file to Qt or, when its name carries escaped bytes, to
 * a move done here byte by byte. TrashUnavailableReason runs the same walk without making
 * anything. Nothing is remembered between calls: the disk is asked each time.
 */
#include "platform/trash.h"

#include "platform/base/naming.h"
#include "platform/base/system_error_text.h"
#include "platform/file_names.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vistarel::platform {

namespace {

// `existe` only chooses the wording: a trash that is there but unusable, or one that cannot be
// made.
QString Raison(const QString &corbeille, int code, bool existe) {
    const QString texte = QString::fromStdString(vistarel::files::SystemErrorText(code));
    return existe ? QStringLiteral("La corbeille « %1 » n'est pas utilisable : %2.")
                        .arg(QDir::toNativeSeparators(corbeille), texte)
                  : QStringLiteral("La corbeille « %1 » ne peut pas être créée : %2.")
                        .arg(QDir::toNativeSeparators(corbeille), texte);
}

// Why the trash folder cannot be used or made; `manquants` receives the folders to make, the
// outermost first.
QString RaisonCorbeille(const QString &corbeille, QStringList *manquants) {
    if (corbeille.isEmpty())
        return QStringLiteral("La corbeille ne peut pas être créée : aucun dossier personnel "
                              "n'est défini.");
    QStringList absents;
    QString chemin = corbeille;
    struct stat etat {};
    // Climbs one parent at a time until something exists. With only /home/u present,
    // /home/u/.local/share/Trash leaves .local, .local/share and .local/share/Trash in `absents`,
    // in that order because each is prepended.
    while (::stat(PathBytes(chemin).constData(), &etat) != 0) {
        // Anything but a missing folder (a file on the path, a refused folder) ends here.
        const int code = errno;
        const QString parent = QFileInfo(chemin).path();
        // A path that is its own parent is the top, so the climb ends there instead of looping
        // forever.
        if (code != ENOENT || parent == chemin)
            return Raison(corbeille, code, false);
        absents.prepend(chemin);
        chemin = parent;
    }
    const bool existe = absents.isEmpty();
    // `etat` now describes the nearest existing entry, which is the trash itself when nothing was
    // missing. stat succeeded, so errno holds no reason and ENOTDIR is given by hand.
    if (!S_ISDIR(etat.st_mode))
        return Raison(corbeille, ENOTDIR, existe);
    // Adding an entry to a folder takes both write and search permission on it.
    if (::access(PathBytes(chemin).constData(), W_OK | X_OK) != 0)
        return Raison(corbeille, errno, existe);
    if (manquants)
        *manquants = absents;
    return {};
}

// Qt's trash reaches a name that is not UTF-8 through its lossy encoding, so such a file is
// moved here, by its bytes, into the home trash as the freedesktop rules say: the info file
// first (its exclusive creation reserves the name), then the rename. Same disk only.
bool MettreALaCorbeilleParSesOctets(const QString &path, const QString &corbeille,
                                    QString *raison) {
    const QByteArray source = PathBytes(PathInfo(path).absoluteFilePath());
    const QByteArray racine = PathBytes(corbeille);
    // Folders left by an earlier move are the usual case, hence EEXIST is no failure.
    for (const char *sous : {"/files", "/info"})
        if (::mkdir((racine + sous).constData(), 0700) != 0 && errno != EEXIST) {
            *raison = Raison(corbeille, errno, false);
            return false;
        }
    const QByteArray nom = source.mid(source.lastIndexOf('/') + 1);
    // Slashes stay as they are and bytes outside ASCII are escaped, 0xE9 becoming %E9, so the info
    // file is plain ASCII and still gives back the exact path.
    const QByteArray contenu =
        "[Trash Info]\nPath=" + source.toPercentEncoding("/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
        "\n";
    // A taken name gets a number after it: "a.jpg", then "a.jpg 2", up to "a.jpg 9999".
    for (int n = 1; n < 10000; ++n) {
        const QByteArray essai = n == 1 ? nom : nom + ' ' + QByteArray::number(n);
        const QByteArray info = racine + "/info/" + essai + ".trashinfo";
        const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            *raison = Raison(corbeille, errno, true);
            return false;
        }
        // The info must be whole and on the disk before the file moves, since it alone records
        // where the file came from.
        const bool ecrit =
            ::write(fd, contenu.constData(), size_t(contenu.size())) == ssize_t(contenu.size()) &&
            ::fsync(fd) == 0;
        // Kept before close, which may change errno.
        const int codeEcriture = errno;
        ::close(fd);
        const QByteArray cible = racine + "/files/" + essai;
        const int nomme =
            ecrit ? vistarel::files::NameWithoutReplacing(source.constData(), cible.constData())
                  : codeEcriture;
        if (nomme == 0)
            return true;
        // The file did not move, so its info is removed; otherwise the trash would list an entry
        // with nothing behind it.
        const int code = nomme;
        ::unlink(info.constData());
        // The name was free in info but taken in files, so the next number is tried.
        if (ecrit && code == EEXIST)
            continue;
        *raison = code == EXDEV ? QStringLiteral("le fichier est sur un autre disque que la "
                                                 "corbeille")
                                : QString::fromStdString(vistarel::files::SystemErrorText(code));
        return false;
    }
    *raison = QStringLiteral("la corbeille n'a plus de nom libre pour ce fichier");
    return false;
}

} // namespace

QString HomeTrashFolder() {
    const QString donnees = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without this test an empty location would turn into "/Trash" at the root of the disk.
    if (donnees.isEmpty())
        return {};
    return QDir::cleanPath(donnees + QStringLiteral("/Trash"));
}

QString TrashUnavailableReason() {
    return RaisonCorbeille(HomeTrashFolder(), nullptr);
}

bool MoveToTrash(const QString &path, QString *reason) {
    const auto echec = [reason](const QString &texte) {
        if (reason)
            *reason = texte;
        return false;
    };
    const QString corbeille = HomeTrashFolder();
    QStringList manquants;
    if (QString raison = RaisonCorbeille(corbeille, &manquants); !raison.isEmpty())
        return echec(raison);
    // Outermost first, so each parent exists when its child is made. EEXIST covers another program
    // making the same folder since the walk.
    for (const QString &dossier : std::as_const(manquants))
        if (::mkdir(PathBytes(dossier).constData(), 0700) != 0 && errno != EEXIST)
            return echec(Raison(corbeille, errno, false));
    // Only now can Qt not mistake the working folder for the trash.
    if (!QFileInfo(corbeille).isDir())
        return echec(Raison(corbeille, ENOTDIR, false));
    if (HasEscapedBytes(path)) {
        QString raison;
        if (MettreALaCorbeilleParSesOctets(path, corbeille, &raison))
            return true;
        return echec(QStringLiteral("Impossible de mettre « %1 » à la corbeille : %2.")
                         .arg(DisplayPath(PathInfo(path).fileName()), raison));
    }
    QFile fichier(path);
    if (fichier.moveToTrash())
        return true;
    // Qt has refused the file, so the cause is worked out here. lstat looks at a symbolic link
    // itself, not at its target, because the link is what would be moved.
    struct stat source {
    }, poubelle{};
    if (::lstat(PathBytes(path).constData(), &source) != 0)
        return echec(QStringLiteral("Impossible de mettre « %1 » à la corbeille : %2.")
                         .arg(QFileInfo(path).fileName(),
                              QString::fromStdString(vistarel::files::SystemErrorText(errno))));
    // Different device numbers mean that the file and the home trash lie on different file
    // systems.
    if (::stat(PathBytes(corbeille).constData(), &poubelle) == 0 &&
        source.st_dev != poubelle.st_dev)
        return echec(QStringLiteral("le fichier est sur un autre disque que la corbeille, et ce "
                                    "disque n'a pas de corbeille à lui"));
    return echec(QStringLiteral("la corbeille n'a pas pu recevoir le fichier"));
}

} // namespace vistarel::platform
