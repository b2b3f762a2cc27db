// The work files (".NAME.vistarel-…") the jobs left anywhere under a folder: after a job that
// ended, well or not, there must be none.
#pragma once

#include "platform/base/work_files.h"
#include "tests/support/folder_snapshot.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vistarel::test {

inline std::vector<std::string> WorkFilesLeft(const std::filesystem::path &folder) {
    std::vector<std::string> left;
    for (const auto &[name, bytes] : FolderSnapshot(folder))
        if (vistarel::files::IsWorkFileName(std::filesystem::path(name).filename().string()))
            left.push_back(name);
    return left;
}

} // namespace vistarel::test
