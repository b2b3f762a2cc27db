#include "copy/raisons_copie.h"

#include "platform/base/system_error_text.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace vistarel::copie {

QString RaisonErreurSysteme(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        // Met while writing: it is the destination's folder that is missing.
        return QStringLiteral("Répertoire de destination introuvable");
    case 0:
        return QStringLiteral("Écriture impossible");
    default:
        return QString::fromStdString(files::SystemErrorText(code));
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
