/*
 * Turns an errno value into a fixed French sentence through one switch, where numbers that mean
 * the same to the user share a text. The second function gets such a number out of a caught
 * exception, and its result can go straight into the first: an exception without a system code
 * gives 0, and 0 gives an empty text.
 */
#include "platform/base/system_error_text.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vistarel::files {

std::string SystemErrorText(int code) {
    switch (code) {
    case 0:
        return {};
    case ENOSPC:
    case EDQUOT:
        return "Disque plein";
    case EACCES:
    case EPERM:
        return "Permission refusée";
    case EROFS:
        return "Système de fichiers en lecture seule";
    case ENAMETOOLONG:
        return "Nom trop long";
    case ENOENT:
        return "Fichier introuvable";
    case ENOTDIR:
        return "Dossier introuvable";
    case EISDIR:
        return "C'est un dossier, pas un fichier";
    case EEXIST:
    case ENOTEMPTY:
        return "Le fichier existe déjà";
    case EIO:
        return "Erreur de lecture ou d'écriture du disque";
    case EFBIG:
        // The one limit a photographer meets: FAT32, the file system of small cards and old
        // sticks, holds no file of 4 GiB or more (a long video).
        return "Fichier trop gros pour ce disque : 4 Go au plus par fichier";
    // The naming functions answer EILSEQ when a drive refuses the name itself, so the text speaks
    // of the name and not of an encoding.
    case EILSEQ:
        return "Nom refusé par ce disque";
    case ENOMEM:
        return "Mémoire insuffisante";
    case EMFILE:
    case ENFILE:
        return "Trop de fichiers ouverts";
    case ELOOP:
        return "Trop de liens symboliques";
    case EMLINK:
        return "Trop de liens vers ce fichier";
    case EXDEV:
        return "Le fichier est sur un autre disque";
    case EBUSY:
    case ETXTBSY:
        return "Fichier occupé";
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ECONNRESET:
        return "Le partage réseau ne répond plus";
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
        return "Périphérique absent";
    case EINTR:
    case ECANCELED:
        return "Opération interrompue";
    case EINVAL:
    // ENOTSUP has this same value on Linux: a case of its own would be a duplicate label and not
    // compile.
    case EOPNOTSUPP:
        return "Opération non prise en charge par ce système de fichiers";
    default:
        // E2BIG, for example, which has no case above, gives "Erreur du système (code 7)".
        return "Erreur du système (code " + std::to_string(code) + ")";
    }
}

int SystemErrorCode(const std::exception &error) {
    // The pointer form of the cast gives null for an unrelated exception instead of throwing;
    // std::filesystem::filesystem_error derives from std::system_error and so matches too.
    if (const auto *system = dynamic_cast<const std::system_error *>(&error))
        return system->code().value();
    return 0;
}

} // namespace vistarel::files
