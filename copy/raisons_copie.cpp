#include "copy/raisons_copie.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace vistarel::copie {

QString RaisonErreurSysteme(int code) {
    switch (code) {
    case EACCES:
    case EPERM:
        return QStringLiteral("Permission refusée");
    case EROFS:
        return QStringLiteral("Disque en lecture seule");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Disque plein");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Répertoire de destination introuvable");
    case ENAMETOOLONG:
        return QStringLiteral("Nom de fichier trop long");
    case EIO:
        return QStringLiteral("Erreur de lecture ou d'écriture du disque");
    default:
        return QStringLiteral("Écriture impossible");
    }
}

QString RaisonEchecCopie(files::CopyResult resultat, int codeErreur) {
    switch (resultat) {
    case files::CopyResult::Copied:
        return {};
    case files::CopyResult::SourceUnreadable:
        return QStringLiteral("Fichier source illisible");
    case files::CopyResult::DiskFull:
        return QStringLiteral("Disque plein");
    case files::CopyResult::WriteFailed:
        return RaisonErreurSysteme(codeErreur);
    case files::CopyResult::DestinationExists:
        return QStringLiteral("Le fichier de destination existe déjà");
    case files::CopyResult::SameFile:
        return QStringLiteral("La destination est le fichier source lui-même");
    case files::CopyResult::Stopped:
        return QStringLiteral("Copie interrompue");
    }
    return RaisonErreurSysteme(codeErreur);
}

QString RaisonDossierNonInscriptible(const QString &dossier) {
    QByteArray modele =
        QFile::encodeName(QDir(dossier).filePath(QStringLiteral(".vistarel-XXXXXX")));
    const int fd = ::mkstemp(modele.data());
    if (fd < 0)
        return RaisonErreurSysteme(errno);
    ::close(fd);
    ::unlink(modele.constData());
    return {};
}

} // namespace vistarel::copie
