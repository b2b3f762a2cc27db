#include "platform/base/work_files.h"

#include "platform/base/drive_names.h"
#include "platform/base/file_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

namespace vistarel::files {

namespace {

constexpr std::string_view kMarker = ".vistarel-";
constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kRandomLength = 8;
constexpr size_t kMaxNameBytes = 255;

// The photo's name cut so that the whole work file name fits, on a UTF-8 character boundary.
std::string ShortenedName(const std::string &name) {
    const size_t room = kMaxNameBytes - 1 - kMarker.size() - kRandomLength - kSuffix.size();
    if (name.size() <= room)
        return name;
    size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

std::string RandomPart() {
    // Seeded once per thread: opening the system's entropy source for every file costs more
    // than a small file's copy. O_EXCL makes a clash harmless anyway.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string part(kRandomLength, '0');
    auto value = generator();
    for (auto &c : part) {
        c = digits[value % 36];
        value /= 36;
    }
    return part;
}

bool SameInode(int fd, const std::filesystem::path &path) {
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

bool IsWorkFileName(std::string_view name) {
    if (name.size() < 1 + kMarker.size() + 1 + kSuffix.size() || name.front() != '.' ||
        !name.ends_with(kSuffix))
        return false;
    const auto stem = name.substr(0, name.size() - kSuffix.size());
    const auto marker = stem.rfind(kMarker);
    if (marker == std::string_view::npos || marker == 0)
        return false;
    const auto random = stem.substr(marker + kMarker.size());
    // Older versions wrote a decimal number of up to 20 digits there.
    if (random.empty() || random.size() > 20)
        return false;
    for (char c : random)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

std::filesystem::path FolderOf(const std::filesystem::path &file) {
    return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

namespace {

WorkFile CreateWorkFileNamed(const std::filesystem::path &target, const std::string &name) {
    const auto folder = FolderOf(target);
    const std::string prefix = "." + ShortenedName(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        name += kMarker;
        name += RandomPart();
        name += kSuffix;
        WorkFile work{folder / name, -1};
        work.fd = ::open(work.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (work.fd < 0) {
            if (errno == EEXIST)
                continue;
            throw FileError(errno, "Impossible de créer un fichier de travail dans « " +
                                       folder.string() + " »");
        }
        // File systems without locks still get their work file; a later cleanup then leaves it.
        if (::flock(work.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(work.fd);
            continue;
        }
        // A cleanup may have taken the file between its creation and the lock.
        if (!SameInode(work.fd, work.path)) {
            ::close(work.fd);
            continue;
        }
        return work;
    }
    throw FileError(EEXIST,
                    "Impossible de créer un fichier de travail dans « " + folder.string() + " »");
}

} // namespace

WorkFile CreateWorkFile(const std::filesystem::path &target) {
    const std::string name = WithRefusedCharactersReplaced(target.filename().string());
    try {
        return CreateWorkFileNamed(target, name);
    } catch (const FileError &e) {
        // A drive that takes only plain names (FAT through fusefat refuses every character
        // outside ASCII) takes the work file under one; the photo's own name is then told
        // refused when it is given.
        std::string plain = name;
        for (char &c : plain)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '_';
        if (plain == name || !IsNameRefusal(e.code().value(), target))
            throw;
        return CreateWorkFileNamed(target, plain);
    }
}

WorkFile CreateWorkFileKeepingName(const std::filesystem::path &target) {
    return CreateWorkFileNamed(target, target.filename().string());
}

int RemoveStaleWorkFiles(const std::filesystem::path &folder) {
    DIR *dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (!IsWorkFileName(entry->d_name))
            continue;
        const int fd = ::openat(dirFd, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st {};
        // Only an unlocked regular file: a living writer holds the lock on its own.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat named {};
            if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                named.st_dev == st.st_dev && named.st_ino == st.st_ino &&
                ::unlinkat(dirFd, entry->d_name, 0) == 0)
                ++removed;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

void StaleWorkFileSweeper::Sweep(const std::filesystem::path &folder) {
    const auto key = folder.empty() ? std::filesystem::path(".") : folder;
    {
        std::lock_guard lock(mutex_);
        if (!done_.insert(key).second)
            return;
    }
    RemoveStaleWorkFiles(key);
}

} // namespace vistarel::files
