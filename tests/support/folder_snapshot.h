// What a folder holds, file by file: to tell that a job added, removed or changed nothing, and
// that every file it left is whole.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vistarel::test {

// Every regular file under the folder, by its path relative to the folder, with its bytes.
using FolderContents = std::map<std::string, std::vector<unsigned char>>;
FolderContents FolderSnapshot(const std::filesystem::path &folder);

} // namespace vistarel::test
