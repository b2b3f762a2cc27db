// French words for the system's error numbers, so that a full disk or a refused permission
// reaches the user as "Disque plein" or "Permission refusée" and never as the system's English
// text. No Qt here: the plain libraries and the probe use it too.
#pragma once

#include <exception>
#include <string>

namespace vistarel::files {

// A short French reason, capitalised, without a final full stop ("Disque plein"). Unknown
// numbers give a generic reason that still names the number, for the log.
std::string SystemErrorText(int code);

// The system's error number behind an exception thrown by the file layers (std::system_error
// or std::filesystem::filesystem_error), else 0.
int SystemErrorCode(const std::exception &error);

} // namespace vistarel::files
