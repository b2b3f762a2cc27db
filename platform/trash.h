// The user's trash (the freedesktop trash), where the Windows program used the recycle bin.
// Qt moves the files (QFile::moveToTrash), but where it cannot establish a trash folder it
// takes the process's working folder for one: the file lands in "./files/" beside a
// "./info/" and the move reports success. So the home trash, $XDG_DATA_HOME/Trash, is made
// here first, with its missing parents (mode 0700, as the base-directory rules ask); where it
// cannot be made, nothing is moved and the reason is French. A file on another disk still goes
// to that disk's own trash when Qt finds one, and is refused when it would have to cross disks.
#pragma once

#include <QString>

namespace vistarel::platform {

// The home trash folder ($XDG_DATA_HOME/Trash, ~/.local/share/Trash by default); empty when
// the user has no data folder at all.
QString HomeTrashFolder();

// Empty when the trash can receive files: its folder exists, or the nearest existing folder on
// its path lets it be made there. Else why not, in French. Makes nothing.
QString TrashUnavailableReason();

// Moves the file to the trash. False with the French reason, the file then where it was.
bool MoveToTrash(const QString &path, QString *reason = nullptr);

} // namespace vistarel::platform
