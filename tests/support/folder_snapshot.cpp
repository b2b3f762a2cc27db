/*
 * Walks a folder recursively and maps each regular file's relative path to its bytes; an iteration
 * error ends the walk, and a folder that cannot be opened gives an empty map.
 */
#include "tests/support/folder_snapshot.h"

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace vistarel::test {

FolderContents FolderSnapshot(const fs::path &folder) {
    FolderContents contents;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            contents[fs::relative(it->path(), folder).string()] = ReadFileBytes(it->path());
    return contents;
}

} // namespace vistarel::test
