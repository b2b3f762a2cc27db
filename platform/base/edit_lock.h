// One edit of a photo at a time: every writer that reads a user's file and puts a new version
// in its place holds this lock from its read to its rename, so that two edits of the same
// photo, by two jobs of one process or of two, both land, one after the other, instead of the
// later rename undoing the earlier edit.
//
// The lock is the system's own (flock) on the photo itself, behind its symbolic links: no file
// is added beside it, and a killed job's lock dies with it. A rename puts a new file under the
// photo's name, so a job that waited on the old file checks, once it holds the lock, that the
// name still stands for the file it locked, and otherwise starts again on the new one. Locks
// are per open file, so two threads of one process exclude each other too; a thread that
// already holds the lock for a file takes it again freely (a save inside an edit). No Qt here.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace vistarel::files {

class EditLock {
public:
    // Holds nothing.
    EditLock() = default;
    // Waits until no other edit holds `file`. A file that cannot be opened (missing, not
    // readable) is not locked: the edit then fails on its own read with its own reason.
    explicit EditLock(const std::filesystem::path &file);
    // Takes the lock only when it is free: locked() then says whether it was.
    EditLock(const std::filesystem::path &file, bool wait);
    ~EditLock();
    EditLock(EditLock &&other) noexcept;
    EditLock &operator=(EditLock &&other) noexcept;
    EditLock(const EditLock &) = delete;
    EditLock &operator=(const EditLock &) = delete;

    // Whether this object holds the lock (or this thread already held it).
    bool locked() const { return fd_ >= 0 || nested_; }
    // Whether the lock could not be taken because another edit holds it (only without wait).
    bool busy() const { return busy_; }

private:
    void release();

    int fd_ = -1;
    bool nested_ = false;
    bool busy_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace vistarel::files
