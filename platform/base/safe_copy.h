// The one copier behind every copy of a user's file. It never copies a file onto itself,
// never replaces an existing file unless told to, leaves no partial file after a failure
// (disk full) or a stop, keeps the modification time, and names the copy only once its data
// is on disk. Large files go in chunks, so a stop request is honoured within the file and the
// progress can be shown. Jobs of many files go through a CopyBatch (copy_batch.h), which
// flushes a whole batch at once. No Qt here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vistarel::files {

enum class CopyResult {
    Copied,
    SameFile,          // source and destination are one file (same device and inode)
    DestinationExists, // and replacing was not allowed
    SourceUnreadable,
    WriteFailed, // nothing is left at the destination, an earlier file there is intact;
                 // except when the folder's flush fails after the copy got its name: the copy
                 // then stands under it, unvouched
    DiskFull,    // the same, because the destination's disk (or quota) is full
    Stopped,     // the progress callback asked to stop; nothing is left either
};

struct CopyOptions {
    bool replaceExisting = false;
    // The caller found the destination's name free when it chose it (a job choosing its
    // names): the copy does not ask again before writing, which on a user-space drive costs a
    // search of the whole folder. The name is still checked when it is given, and a copy whose
    // name was taken meanwhile fails there (DestinationExists from the batch's naming).
    bool nameFoundFree = false;
    // When set, receives the name the copy took: the destination, or where the drive refuses a
    // character of it, the destination with that character replaced by "_" (drive_names.h).
    std::filesystem::path *nameGiven = nullptr;
};

// How a long copy is driven: its step, its progress and its stop.
struct CopyControl {
    // Bytes moved per step; the progress is told after each step.
    std::uint64_t chunkSize = std::uint64_t(8) << 20;
    // Told the bytes written so far and the source's size before the first step and after
    // each one. Returning false stops the copy: the partial file is removed.
    std::function<bool(std::uint64_t written, std::uint64_t total)> progress;
    // Test seam: called before each step with the bytes written so far; a non-zero errno
    // makes that write fail as if the system had answered it (ENOSPC for a full disk).
    std::function<int(std::uint64_t written)> writeFault;
    // When set, receives the system's error number of a failed read or write (EACCES,
    // ENOSPC...), 0 otherwise, so the caller can tell the user why in words.
    int *errorCode = nullptr;
};

CopyResult CopyFileSafely(const std::filesystem::path &source,
                          const std::filesystem::path &destination, CopyOptions options = {},
                          std::string *error = nullptr);
CopyResult CopyFileSafely(const std::filesystem::path &source,
                          const std::filesystem::path &destination, CopyOptions options,
                          std::string *error, const CopyControl &control);

// Writes every pending change of the file system holding `folder` to its disk (syncfs); false
// with the message when that failed (a write error found late, on a network share say).
bool FlushFileSystem(const std::filesystem::path &folder, std::string *error = nullptr);

// A short French text for a result, for the log and the user's messages.
const char *CopyResultText(CopyResult result);

} // namespace vistarel::files
