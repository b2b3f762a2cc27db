// What the drive of each folder answered to the writers, remembered for the thread (a job's
// names are given on its own thread) so that a batch asks each question once. A remembered
// answer that no longer holds (another drive mounted there since) only costs speed: every
// writer stays right whatever is remembered. No Qt here.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace vistarel::files {

struct DriveAnswers {
    bool refusesRenameFlag = false; // renameat2(RENAME_NOREPLACE)
    bool refusesLinks = false;      // link()
    // Seen once: a plain rename there keeps the file's times (every drive but FAT through
    // fusefat), so they need no checking after it.
    bool renameKeepsTimes = false;
    enum class Characters { Unknown, Taken, Refused };
    // Whether names with " * : < > ? \ | or control characters are taken there.
    Characters characters = Characters::Unknown;
    // The drive there, once seen to keep no modes (a mode changed there stays as it was): a
    // drive mounted there since is asked again.
    std::optional<dev_t> keepsNoModes;
};

// The answers of the folder's drive. The reference holds until answers for another folder
// are asked for.
DriveAnswers &AnswersOf(const std::filesystem::path &folder);

} // namespace vistarel::files
