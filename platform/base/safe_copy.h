// The one copier behind every copy of a user's file. It never copies a file onto itself,
// never replaces an existing file unless told to, leaves no partial file after a failure
// (disk full), keeps the modification time and flushes before it reports success.
// No Qt here.
#pragma once

#include <filesystem>
#include <string>

namespace vistarel::files {

enum class CopyResult {
    Copied,
    SameFile,           // source and destination are one file (same device and inode)
    DestinationExists,  // and replacing was not allowed
    SourceUnreadable,
    WriteFailed,        // nothing is left at the destination, an earlier file there is intact
};

struct CopyOptions {
    bool replaceExisting = false;
};

CopyResult CopyFileSafely(const std::filesystem::path &source, const std::filesystem::path &destination,
                          CopyOptions options = {}, std::string *error = nullptr);

}  // namespace vistarel::files
