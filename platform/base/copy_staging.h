// The copier's first half, shared by the one-file copy and the batch: a source's bytes, times
// and mode written beside the destination into a file that has no name yet (an unnamed
// O_TMPFILE, or a locked work file where the file system has none or a path is needed), and
// the second half that gives it its name. Between the two the data can be made durable, one
// file at a time (fsync) or a whole batch at once (syncfs). No Qt here.
#pragma once

#include "platform/base/safe_copy.h"
#include "platform/base/work_files.h"

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vistarel::files {

// A file written and not yet named. Dropped unnamed, it leaves nothing behind.
class StagedFile {
public:
    StagedFile() = default;
    // A work file someone else wrote (a tool's output); the object owns it from now on.
    explicit StagedFile(WorkFile work);
    ~StagedFile();
    StagedFile(StagedFile &&other) noexcept;
    StagedFile &operator=(StagedFile &&other) noexcept;
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Where this process can open the data for reading.
    std::filesystem::path dataPath() const;
    // Only a named work file can be renamed over an existing file.
    bool canReplace() const { return !workPath_.empty(); }

    // Gives the file its name: never replacing one unless `replace` (NameWithoutReplacing,
    // naming.h). Where the drive refuses a character of the name, the file takes the name
    // with it replaced by "_", and `destination` becomes that name. 0 when done (the object
    // is then empty), else the system's error number (EEXIST: the name is taken; EILSEQ: the
    // drive refuses it) and the file stays pending. The data is not flushed here.
    int name(std::filesystem::path &destination, bool replace);
    // Removes the pending file.
    void discard();

private:
    friend CopyResult StageCopy(const std::filesystem::path &, const std::filesystem::path &,
                                CopyOptions, std::string *, const CopyControl &, StagedFile *,
                                bool);
    int fd_ = -1;
    std::filesystem::path workPath_; // empty for an unnamed file
};

// Writes the copy of `source` meant for `destination` into a staged file. Refuses a
// destination that is the source itself, and one that exists unless replaceExisting (the
// name is checked again when it is given). `namedWorkFile` asks for a work file with a path
// (a tool is to read or write it). On any result but Copied nothing is left.
CopyResult StageCopy(const std::filesystem::path &source, const std::filesystem::path &destination,
                     CopyOptions options, std::string *error, const CopyControl &control,
                     StagedFile *staged, bool namedWorkFile = false);

// The file system's writes made durable through any file or folder on it (syncfs). 0 or the
// system's error number.
int FlushFileSystemOf(int fd);

} // namespace vistarel::files
