#include "tools/gps/geotag/raw_gps_write.h"

#include "platform/base/atomic_file.h"
#include "platform/base/edit_lock.h"
#include "platform/base/file_identity.h"
#include "platform/base/work_files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

namespace vistarel::gps {

namespace fs = std::filesystem;

std::string ReparerRestesExiftool(const fs::path &raw) {
    const fs::path reel = files::FollowLinks(raw);
    const fs::path dossier = files::FolderOf(reel);
    const std::string nom = reel.filename().string();
    std::string note;
    struct stat etat {};
    const fs::path temporaire = dossier / (nom + "_exiftool_tmp");
    if (::lstat(temporaire.c_str(), &etat) == 0 && S_ISREG(etat.st_mode))
        ::unlink(temporaire.c_str());
    const fs::path original = dossier / (nom + "_original");
    struct stat copie {};
    if (::lstat(reel.c_str(), &etat) == 0 && S_ISREG(etat.st_mode) && etat.st_size == 0 &&
        ::lstat(original.c_str(), &copie) == 0 && S_ISREG(copie.st_mode) && copie.st_size > 0 &&
        ::rename(original.c_str(), reel.c_str()) == 0) {
        const int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        note = fmt::format("Le fichier RAW « {} », vide, a retrouvé son contenu d'origine depuis "
                           "« {} ».",
                           reel.string(), original.filename().string());
    }
    return note;
}

std::string EcrireRawDurablement(const fs::path &raw, const TPosition &position,
                                 const TEcrivainRaw &ecrire) {
    // No other edit of the RAW file from exiftool's read to the rename.
    const files::EditLock verrou(raw);
    if (std::string refus = files::EditRefusal(raw); !refus.empty())
        return refus;
    try {
        files::AtomicFileWriter nouveau(raw);
        // The writer reaches the work file through this process's own handle on it: a name
        // that is not UTF-8 would be spelled otherwise by the Qt layer that runs exiftool, and
        // its output would land beside the RAW file under another name.
        const fs::path sortie = fmt::format("/proc/self/fd/{}", nouveau.fd());
        if (!ecrire(raw, position, sortie))
            return "exiftool n'a pas pu y écrire la position GPS.";
        // Whatever the writer said, an empty work file never takes the RAW file's place.
        struct stat ecrit {};
        if (::fstat(nouveau.fd(), &ecrit) != 0 || ecrit.st_size == 0)
            return "exiftool n'a rien écrit : le fichier RAW n'est pas modifié.";
        nouveau.commit();
        return {};
    } catch (const files::NotConfirmed &x) {
        return fmt::format("La nouvelle version du fichier RAW est en place, mais le disque n'a "
                           "pas confirmé son enregistrement ({}).",
                           x.what());
    } catch (const std::exception &x) {
        return fmt::format("Le fichier RAW ne peut pas être remplacé par sa nouvelle version "
                           "({}) : il n'est pas modifié.",
                           x.what());
    }
}

} // namespace vistarel::gps
