/*
 * Resolves a path to the file behind its links, then decides from that file's metadata whether an
 * edited version may replace it. EditRefusal returns the first reason it meets, and CheckEditable
 * turns a reason that is not empty into an exception. GiveOwner works on an open descriptor
 * instead of a path, and tells a drive without owners from a real failure.
 */
#include "platform/base/file_identity.h"

#include "platform/base/system_error_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vistarel::files {

namespace fs = std::filesystem;

namespace {

bool InGroup(gid_t group) {
    if (group == ::getegid())
        return true;
    // A size of 0 asks only for the number of supplementary groups, which need not include the
    // effective group tested above.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    // If the second call fails, got is -1 and the loop never runs.
    for (int i = 0; i < got; ++i)
        if (groups[size_t(i)] == group)
            return true;
    return false;
}

} // namespace

fs::path FollowLinks(const fs::path &path) {
    fs::path current = path;
    // As many links as the system itself follows.
    for (int step = 0; step < 40; ++step) {
        struct stat link {};
        if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return current;
        std::error_code ec;
        const fs::path target = fs::read_symlink(current, ec);
        if (ec)
            return current;
        // A relative target counts from the link's own folder: /a/l pointing to b/c gives /a/b/c.
        fs::path next = target.is_absolute() ? target : current.parent_path() / target;
        struct stat end {};
        // stat follows the whole rest of the chain, so with x -> y -> nothing the answer is x, not
        // y.
        if (::stat(next.c_str(), &end) != 0)
            return current;
        current = std::move(next);
    }
    return current;
}

std::string EditRefusal(const fs::path &file) {
    const fs::path real = FollowLinks(file);
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0)
        return errno == ENOENT ? std::string("La photo est introuvable.")
                               : SystemErrorText(errno) + " : la photo ne peut pas être lue.";
    if (!S_ISREG(st.st_mode))
        return "Ce n'est pas un fichier ordinaire : il n'est pas modifié.";
    // The user's own mark is honoured even by those whose rights would let the edit through.
    const std::string readOnly = "La photo est en lecture seule : elle n'est pas modifiée.";
    // Mode 0444 stops here, while 0464 goes on to access(), which asks about the real user.
    if ((st.st_mode & 0222) == 0)
        return readOnly;
    if (::access(real.c_str(), W_OK) != 0)
        return errno == EROFS ? "Le disque est en lecture seule : la photo n'est pas modifiée."
                              : readOnly;
    if (st.st_nlink > 1)
        return "La photo a " + std::to_string(st.st_nlink) +
               " noms (liens physiques) : la modifier séparerait ces noms ; elle n'est pas "
               "modifiée.";
    if (::geteuid() != 0) {
        // The edited version is a new file: only its owner's group can be given back to it.
        if (st.st_uid != ::geteuid())
            return "La photo appartient à un autre utilisateur : la modifier lui ferait changer "
                   "de propriétaire ; elle n'est pas modifiée.";
        if (!InGroup(st.st_gid))
            return "La photo appartient à un groupe dont vous ne faites pas partie : la modifier "
                   "lui ferait changer de groupe ; elle n'est pas modifiée.";
    }
    return {};
}

int GiveOwner(int fd, uid_t owner, gid_t group) {
    if (::fchown(fd, owner, group) == 0)
        return 0;
    // Kept now, since the fstat below may overwrite errno.
    const int code = errno;
    if (code == ENOSYS || code == EOPNOTSUPP)
        return 0;
    struct stat made {};
    if (code == EPERM && ::fstat(fd, &made) == 0 && made.st_uid != ::geteuid())
        return 0;
    return code;
}

void CheckEditable(const fs::path &file) {
    const std::string refusal = EditRefusal(file);
    if (!refusal.empty())
        throw EditRefused(refusal);
}

} // namespace vistarel::files
