// A failure of the file layers told in French all through: what() gives the operation and the
// system's reason ("Impossible d'écrire « x » : Disque plein"), so that no caller can hand the
// system's English words to a user; code() keeps the error number for callers that decide on
// it (a full disk stops a batch). No Qt here.
#pragma once

#include <string>
#include <system_error>

namespace vistarel::files {

class FileError : public std::system_error {
public:
    // `operation` says what failed, in French, without a final full stop.
    FileError(int code, const std::string &operation);
    const char *what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// Whether an error number concerns the whole disk rather than one file: a batch that meets it
// stops, since every later file would fail the same way.
bool IsDiskWideError(int code);

} // namespace vistarel::files
