// Work files: where a writer puts new content before it is durable and named. Each lies in the
// folder of the file it will become, carries a name the program recognises,
// ".NAME.vistarel-XXXXXXXX.tmp", within the 255 bytes a name may take (NAME is cut for long
// names, and holds no character a drive may refuse), and holds a lock while its writer lives. A
// later job in the folder can so tell the work files of a killed run (unlocked) from those of a
// running one, and remove only the first. No Qt here.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

namespace vistarel::files {

struct WorkFile {
    std::filesystem::path path;
    int fd = -1; // open for reading and writing, locked; the caller closes it
};

// Creates and locks a new, empty work file for `target` in target's folder. Its name holds
// none of the characters some drives refuse (drive_names.h), so that it can be made wherever
// the folder can take a file. Throws FileError (French text, the system's error number) when
// the folder refuses it.
WorkFile CreateWorkFile(const std::filesystem::path &target);
// The same with the target's name kept as it is, such characters included: for asking the
// drive whether it takes them.
WorkFile CreateWorkFileKeepingName(const std::filesystem::path &target);

// The folder a file lies in; "." for a bare name.
std::filesystem::path FolderOf(const std::filesystem::path &file);

// Whether a file name (without its folder) is a work file's, this version's or an older one's.
bool IsWorkFileName(std::string_view name);

// Removes the work files of `folder` that no living writer holds (a killed run's). Answers how
// many were removed; never throws, never follows a link, never touches another file.
int RemoveStaleWorkFiles(const std::filesystem::path &folder);

// A job's cleanup: the stale work files of each folder it writes into are removed the first
// time it goes there. Safe to share between the job's threads.
class StaleWorkFileSweeper {
public:
    void Sweep(const std::filesystem::path &folder);

private:
    std::mutex mutex_;
    std::set<std::filesystem::path> done_;
};

} // namespace vistarel::files
