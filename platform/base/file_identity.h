// What an edit of a user's file must keep: the file itself behind a symbolic link, its owner,
// group and mode, its other names (hard links). An in-place edit asks EditRefusal() first and
// refuses, in French, a file whose identity it could not keep or that the user made read-only.
// No Qt here.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vistarel::files {

// The file a path stands for once the symbolic links of its last part are followed; the path
// itself when it is no link, or a link to nothing.
std::filesystem::path FollowLinks(const std::filesystem::path &path);

// Why an existing file may not be replaced by an edited version, in French (read-only, on a
// read-only disk, several hard links, an owner or group the edit could not keep, not a plain
// file, missing); empty when it may.
std::string EditRefusal(const std::filesystem::path &file);

// Thrown by an edit that refuses a file for one of those reasons; what() is the French text.
class EditRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws EditRefused when EditRefusal() gives a reason.
void CheckEditable(const std::filesystem::path &file);

// Gives the file open as `fd`, made by this process, the owner and group given. 0 when done,
// and where the drive holds no owners: it refuses (ENOSYS, EOPNOTSUPP), or refuses (EPERM)
// while its files show the owner it was mounted for rather than the user who made them (exFAT,
// FAT, NTFS without a user mapping), so that nothing is lost by leaving it. Else the error
// number: on a drive that keeps owners, an owner that cannot be kept is a failure.
int GiveOwner(int fd, uid_t owner, gid_t group);

} // namespace vistarel::files
