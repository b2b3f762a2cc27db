/*
 * Words a failure by going from the specific case to the general one: a copier result or a refused
 * name is matched first, and what has no wording of its own goes to the system-error mapping,
 * which ends at the system's own text. An empty string means there was no failure. The folder
 * probe is the one function that touches the disk, and it words the error it catches through the
 * same mapping.
 */
#include "copy/raisons_copie.h"

#include "platform/base/system_error_text.h"
#include "platform/base/work_files.h"
#include "platform/file_names.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

using vistarel::platform::PathBytes;

namespace vistarel::copie {

QString RaisonErreurSysteme(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        // Met while writing: it is the destination's folder that is missing.
        return QStringLiteral("Répertoire de destination introuvable");
    // The failure came without an error number, and the system's message for 0 would speak of
    // success.
    case 0:
        return QStringLiteral("Écriture impossible");
    default:
        return QString::fromStdString(files::SystemErrorText(code));
    }
}

QString RaisonNomRefuse(int code, const QString &nom) {
    switch (code) {
    case EILSEQ:
        return QStringLiteral("Nom refusé par ce disque : « %1 »").arg(nom);
    case ENAMETOOLONG:
        return QStringLiteral("Nom trop long pour ce disque : « %1 »").arg(nom);
    default:
        return RaisonErreurSysteme(code);
    }
}

QString RaisonEchecCopie(files::CopyResult resultat, int codeErreur) {
    switch (resultat) {
    case files::CopyResult::Copied:
        return {};
    case files::CopyResult::SourceUnreadable:
        // Tested here because RaisonErreurSysteme would blame the destination's folder for the
        // same two codes.
        if (codeErreur == ENOENT || codeErreur == ENOTDIR)
            return QStringLiteral("Fichier source introuvable");
        if (codeErreur == EISDIR)
            return QString::fromStdString(files::SystemErrorText(EISDIR));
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
    // Reached only by a value outside the enumerators: the switch has no default, so a compiler
    // can point out a new result left unhandled.
    return RaisonErreurSysteme(codeErreur);
}

QString RaisonDossierNonInscriptible(const QString &dossier) {
    try {
        // A work file the program knows: a run killed here leaves nothing a later one keeps.
        const files::WorkFile essai = files::CreateWorkFile(std::filesystem::path(
            PathBytes(QDir(dossier).filePath(QStringLiteral("essai"))).toStdString()));
        ::unlink(essai.path.c_str());
        ::close(essai.fd);
        return {};
    } catch (const std::system_error &e) {
        // For example, ENOENT gives the missing-folder sentence, while EROFS takes the system's
        // text.
        return RaisonErreurSysteme(e.code().value());
    }
}

} // namespace vistarel::copie
