/*
 * Builds the text of a failure once, when the exception is made, and sorts error numbers.
 */
#include "platform/base/file_error.h"

#include "platform/base/system_error_text.h"

#include <cerrno>

namespace vistarel::files {

FileError::FileError(int code, const std::string &operation)
    : std::system_error(code, std::generic_category(), operation),
      text_(operation + " : " + SystemErrorText(code)) {}

bool IsDiskWideError(int code) {
    switch (code) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EIO:
    case ENODEV:
    case ENXIO:
    case ESTALE:
    case ENOTCONN:
        return true;
    default:
        // ENOENT or EACCES, for instance, ends here: the next file may still succeed.
        return false;
    }
}

} // namespace vistarel::files
