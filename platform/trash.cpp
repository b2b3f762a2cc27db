#include "platform/trash.h"

#include "platform/base/system_error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vistarel::platform {

namespace {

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
    while (::stat(QFile::encodeName(chemin).constData(), &etat) != 0) {
        // Anything but a missing folder (a file on the path, a refused folder) ends here.
        const int code = errno;
        const QString parent = QFileInfo(chemin).path();
        if (code != ENOENT || parent == chemin)
            return Raison(corbeille, code, false);
        absents.prepend(chemin);
        chemin = parent;
    }
    const bool existe = absents.isEmpty();
    if (!S_ISDIR(etat.st_mode))
        return Raison(corbeille, ENOTDIR, existe);
    if (::access(QFile::encodeName(chemin).constData(), W_OK | X_OK) != 0)
        return Raison(corbeille, errno, existe);
    if (manquants)
        *manquants = absents;
    return {};
}

} // namespace

QString HomeTrashFolder() {
    const QString donnees = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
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
    for (const QString &dossier : std::as_const(manquants))
        if (::mkdir(QFile::encodeName(dossier).constData(), 0700) != 0 && errno != EEXIST)
            return echec(Raison(corbeille, errno, false));
    // Only now can Qt not mistake the working folder for the trash.
    if (!QFileInfo(corbeille).isDir())
        return echec(Raison(corbeille, ENOTDIR, false));
    QFile fichier(path);
    if (fichier.moveToTrash())
        return true;
    struct stat source {
    }, poubelle{};
    if (::lstat(QFile::encodeName(path).constData(), &source) != 0)
        return echec(QStringLiteral("Impossible de mettre « %1 » à la corbeille : %2.")
                         .arg(QFileInfo(path).fileName(),
                              QString::fromStdString(vistarel::files::SystemErrorText(errno))));
    if (::stat(QFile::encodeName(corbeille).constData(), &poubelle) == 0 &&
        source.st_dev != poubelle.st_dev)
        return echec(QStringLiteral("le fichier est sur un autre disque que la corbeille, et ce "
                                    "disque n'a pas de corbeille à lui"));
    return echec(QStringLiteral("la corbeille n'a pas pu recevoir le fichier"));
}

} // namespace vistarel::platform
