// The one "name without replacing" behind every writer: a finished file (its data on disk)
// takes its final name only when no file holds that name, on every drive a photographer
// plugs in. Drives differ: ext4, XFS or btrfs refuse the name at once (renameat2 with
// RENAME_NOREPLACE); NTFS through its user-space driver, and NFS, have no such flag but hard
// links (a link never takes a name that is there); exFAT and FAT through their user-space
// drivers have neither. There the name is looked up and taken only when nothing answers,
// under an exclusive lock on the folder that keeps this program's other jobs and threads away
// from the folder's names in the meantime (such drives ignore case: the lookup of
// img_0001.jpg finds IMG_0001.JPG). Another program could still take the name between the
// lookup and the rename; no drive of that kind offers more, and the program's own jobs, the
// only writers that produce such names in bulk, never collide.
//
// What a drive answered is remembered per folder (per thread), so a batch asks once. A
// remembered refusal that no longer holds (another drive mounted there since) only costs
// speed: the lookup way is right on every drive. No Qt here.
#pragma once

#include <filesystem>

namespace vistarel::files {

// Gives `from` (a file in the folder of `to`) the name `to`, never replacing a file or a link
// that holds it. 0 when done, else the system's error number: EEXIST when the name is taken
// (on a drive that ignores case, by a name that differs only by case), EILSEQ when the drive
// refuses the name itself (a character it cannot hold, a reserved name), `from` then still
// under its own name. A name that differs from `from`'s only by case (the same file on such a
// drive) is given: it is a change of case, not another file.
int NameWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to);

// Gives `from` the name `to`, replacing the file there (rename). 0, EILSEQ as above, or the
// system's error number.
int NameReplacing(const std::filesystem::path &from, const std::filesystem::path &to);

// While one lives, the folders that the namings of its thread lock are opened once and kept
// open: a batch of names given in one folder of a user-space drive does not ask the drive to
// open and close the folder for each. They are closed when it ends, so that nothing keeps the
// drive busy after the batch (it could not be ejected).
class FoldersKeptOpen {
public:
    FoldersKeptOpen();
    ~FoldersKeptOpen();
    FoldersKeptOpen(const FoldersKeptOpen &) = delete;
    FoldersKeptOpen &operator=(const FoldersKeptOpen &) = delete;
};

} // namespace vistarel::files
