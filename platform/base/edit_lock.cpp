#include "platform/base/edit_lock.h"

#include "platform/base/file_identity.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace vistarel::files {

namespace {

struct HeldFile {
    dev_t device;
    ino_t inode;
    bool operator==(const HeldFile &) const = default;
};

// The files this thread holds the lock of: a second lock of one of them by the same thread
// would wait for itself.
std::vector<HeldFile> &HeldByThisThread() {
    thread_local std::vector<HeldFile> held;
    return held;
}

bool HeldHere(HeldFile file) {
    const auto &held = HeldByThisThread();
    return std::find(held.begin(), held.end(), file) != held.end();
}

} // namespace

EditLock::EditLock(const std::filesystem::path &file) : EditLock(file, true) {}

EditLock::EditLock(const std::filesystem::path &file, bool wait) {
    // Each turn of the loop follows a rename made by the edit that held the lock before.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const std::filesystem::path real = FollowLinks(file);
        const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return;
        }
        const HeldFile key{opened.st_dev, opened.st_ino};
        if (HeldHere(key)) {
            ::close(fd);
            nested_ = true;
            return;
        }
        int result;
        while ((result = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (result != 0) {
            // Busy, or a file system without locks: the edit goes on as it did without them.
            busy_ = errno == EWOULDBLOCK;
            ::close(fd);
            return;
        }
        struct stat named {};
        if (::stat(FollowLinks(file).c_str(), &named) == 0 &&
            (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)) {
            // The edit before this one replaced the file: lock its new version.
            ::close(fd);
            continue;
        }
        fd_ = fd;
        device_ = key.device;
        inode_ = key.inode;
        HeldByThisThread().push_back(key);
        return;
    }
}

EditLock::~EditLock() {
    release();
}

EditLock::EditLock(EditLock &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), nested_(std::exchange(other.nested_, false)),
      busy_(other.busy_), device_(other.device_), inode_(other.inode_) {}

EditLock &EditLock::operator=(EditLock &&other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        nested_ = std::exchange(other.nested_, false);
        busy_ = other.busy_;
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

void EditLock::release() {
    if (fd_ < 0)
        return;
    auto &held = HeldByThisThread();
    const auto it = std::find(held.begin(), held.end(), HeldFile{device_, inode_});
    if (it != held.end())
        held.erase(it);
    ::close(fd_);
    fd_ = -1;
}

} // namespace vistarel::files
