// Names a drive refuses. exFAT and FAT (cards, disks shared with Windows and macOS), and NTFS
// or network shares as Windows names files, cannot hold " * : < > ? \ | or a control
// character in a name; ext4 can. Whether a drive takes them is asked of the drive, never
// guessed from the name: it answers ENOENT (exfat-fuse), EINVAL (the kernel's drivers) or
// EPERM (fusefat) when such a name is made in a folder that takes other names. Where it refuses, a
// file takes the name with each such character replaced by "_", and the writer reports the name it
// took. No Qt here.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vistarel::files {

// Whether the name (a file name, without its folder) holds a character some drives refuse.
bool HasCharactersDrivesRefuse(std::string_view name);

// The name with each of those characters replaced by "_".
std::string WithRefusedCharactersReplaced(std::string_view name);

// The path under which the drive of its folder takes `wanted`: `wanted` itself when its name
// holds none of those characters or when the drive takes them, else the name with them
// replaced. The drive is asked once per folder (a work file with those characters is made and
// removed, and where it is refused, one without them) and its answer remembered for the
// thread; a folder that takes no file at all (missing, not writable) answers `wanted`, whose
// writing then fails with its own reason.
std::filesystem::path NameTheDriveTakes(const std::filesystem::path &wanted);

// Gives the name `to` through `give` (0, or the system's error number); where the drive
// refuses a character of it (EILSEQ), gives the name with those characters replaced instead,
// remembers the drive's refusal for the folder, and leaves the name given in `to`. A name
// refused for another reason (too long, reserved) stays EILSEQ.
int GiveNameTheDriveTakes(std::filesystem::path &to,
                          const std::function<int(const std::filesystem::path &)> &give);

// Whether an error number met while naming `to`, in a folder where the file being named was
// made, means the drive refuses the name itself: ENOENT, EINVAL, EPERM or EILSEQ while the
// folder is there.
bool IsNameRefusal(int code, const std::filesystem::path &to);

} // namespace vistarel::files
