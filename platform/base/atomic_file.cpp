#include "platform/base/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace vistarel::files {

namespace {

[[noreturn]] void ThrowErrno(const std::string &what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Moves the finished file to its name without replacing a file that appeared there meanwhile.
bool RenameNoReplace(const std::filesystem::path &from, const std::filesystem::path &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path &target) : target_(target) {
    // Seeded once per thread: opening the system's entropy source for every file costs more
    // than a small file's copy. O_EXCL below makes a clash harmless anyway.
    thread_local std::mt19937 rd{std::random_device{}()};
    const auto folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on "." + string.
        std::string name(1, '.');
        name += target.filename().string();
        name += ".vistarel-";
        name += std::to_string(rd());
        name += ".tmp";
        temp_ = folder / name;
        fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            ThrowErrno("cannot create " + temp_.string());
    }
    if (fd_ < 0)
        ThrowErrno("cannot create a temporary file beside " + target.string());
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_)
        discard();
}

void AtomicFileWriter::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty())
        ::unlink(temp_.c_str());
}

void AtomicFileWriter::write(const void *data, size_t size) {
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno("cannot write " + temp_.string());
        }
        p += n;
        size -= size_t(n);
    }
}

void AtomicFileWriter::finishWriting() {
    if (fd_ < 0)
        return;
    struct stat original {};
    if (mode_ >= 0)
        ::fchmod(fd_, mode_t(mode_));
    else if (::stat(target_.c_str(), &original) == 0)
        ::fchmod(fd_, original.st_mode & 07777);
    else {
        // A new file gets the usual mode under the user's umask.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
    if (flush_ && ::fsync(fd_) != 0)
        ThrowErrno("cannot flush " + temp_.string());
    if (::close(fd_) != 0) {
        fd_ = -1;
        ThrowErrno("cannot close " + temp_.string());
    }
    fd_ = -1;
}

void AtomicFileWriter::syncFolder() {
    if (!flush_)
        return;
    // Make the rename itself durable.
    const auto folder =
        target_.parent_path().empty() ? std::filesystem::path(".") : target_.parent_path();
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void AtomicFileWriter::commit(bool replaceExisting) {
    finishWriting();
    if (replaceExisting ? ::rename(temp_.c_str(), target_.c_str()) != 0
                        : !RenameNoReplace(temp_, target_))
        ThrowErrno("cannot write " + target_.string());
    committed_ = true;
    syncFolder();
}

bool AtomicFileWriter::commitAsNew(const std::filesystem::path &target) {
    finishWriting();
    if (!RenameNoReplace(temp_, target)) {
        if (errno == EEXIST)
            return false;
        ThrowErrno("cannot write " + target.string());
    }
    target_ = target;
    committed_ = true;
    syncFolder();
    return true;
}

bool WriteFileAtomically(const std::filesystem::path &target, std::span<const std::uint8_t> bytes,
                         std::string *error) {
    try {
        AtomicFileWriter writer(target);
        writer.write(bytes);
        writer.commit();
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
}

} // namespace vistarel::files
