// Writing a user's file safely: the new content goes to a work file in the same folder, is
// flushed to disk, takes the owner, group, mode and extended attributes of the file it replaces
// and is renamed over it; the folder is flushed after the rename. An edit in place goes
// through a symbolic link: the file behind it is replaced and the link stays. A new output
// (ForOutput) never goes through a link: a link under its name is a name like any other,
// replaced by the new file itself when replacing is asked, and the file it points to is left
// alone. Until commit() the original is untouched; a writer dropped without commit() leaves no
// trace. Failures throw FileError, whose text is French; a failure once the new file has its
// name (the folder's flush) throws NotConfirmed. No Qt here: the plain C++ libraries use it
// too.
#pragma once

#include "platform/base/file_error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace vistarel::files {

// The new file has its name, but the disk did not confirm it (the flush of its folder
// failed): the file's state after a power cut is unknown, and the write counts as failed.
class NotConfirmed : public FileError {
public:
    using FileError::FileError;
};

class AtomicFileWriter {
public:
    // An edit of `target` (behind its symbolic links). Throws FileError when the work file
    // cannot be created.
    explicit AtomicFileWriter(const std::filesystem::path &target);
    // A new output named `target`, whose symbolic links are never followed.
    static AtomicFileWriter ForOutput(const std::filesystem::path &target) {
        return AtomicFileWriter(target, false);
    }
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Writes everything or throws FileError (disk full included).
    void write(const void *data, size_t size);
    void write(std::span<const std::uint8_t> bytes) { write(bytes.data(), bytes.size()); }

    // Flushes, gives the file the original's owner and group and the mode chosen by setMode()
    // or else the original's, and renames over it. With replaceExisting false an existing file
    // is never replaced: the commit throws FileError(EEXIST) instead, and the new file gets the
    // usual mode of a new file. What the drive cannot hold (an owner, a mode, extended
    // attributes, on exFAT or FAT) is left. Where the drive refuses a character of the name,
    // the file takes the name with it replaced by "_" (drive_names.h): target() then gives the
    // name it took. On failure the original is intact.
    void commit(bool replaceExisting = true);

    // Commits under another name in the same folder, never replacing a file: false when that
    // name is taken, the writer then still pending so that another name can be tried. A name
    // the drive refuses is replaced as by commit(); target() gives the name taken. Throws
    // FileError on any other failure.
    bool commitAsNew(const std::filesystem::path &target);
    // Commits under another name in the same folder, replacing the file there as commit()
    // does (a link there is replaced itself, never followed). Throws as commit() does.
    void commitOver(const std::filesystem::path &target);

    void setMode(unsigned mode) { mode_ = int(mode & 07777); }
    // Without the flush, commit() only renames: for a caller that flushes a whole batch of
    // files itself (syncfs) before it tells anyone they are written.
    void setFlushOnCommit(bool flush) { flush_ = flush; }
    int fd() const { return fd_; }

    const std::filesystem::path &temporaryPath() const { return temp_; }
    // The file to be replaced: the target given, its symbolic links followed for an edit.
    const std::filesystem::path &target() const { return target_; }

private:
    AtomicFileWriter(const std::filesystem::path &target, bool followLinks);
    void discard();
    // Names the work file `target` (with a refused character replaced); target_ becomes the
    // name given. 0 or the error number.
    int nameAs(const std::filesystem::path &target, bool replaceExisting);
    // Gives the work file its owner, group and mode and flushes it (once).
    void finishWriting(bool replacing);
    void closeAfterRename();
    // Makes the rename to target_ durable (when flushing).
    void syncFolder();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    bool committed_ = false;
    bool finished_ = false;
    int mode_ = -1;
    bool flush_ = true;
};

// Flushes the whole file system that holds `folder` (syncfs), for a batch of writers that
// commit without their own flush. 0, or the system's error number.
int FlushFileSystemOf(const std::filesystem::path &folder);

// Whole-buffer convenience; false (and a French message) on failure, the original untouched.
bool WriteFileAtomically(const std::filesystem::path &target, std::span<const std::uint8_t> bytes,
                         std::string *error = nullptr);

} // namespace vistarel::files
