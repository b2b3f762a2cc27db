// Whether a file already holds a copy of a source, for the jobs that skip a file copied before
// ("On ne fait pas la copie"): only the same bytes, compared in full, count as the copy. A copy
// cut short by a crash or a full disk (0 bytes, fewer bytes, or zeros where the data never
// reached the disk) is to be made again; anything else under the name (another photo, larger or
// smaller, a folder, a link, a file that cannot be read) is another file, to be kept. The
// source is read once for all the files it is compared with, in large sequential reads. No Qt
// here.
#pragma once

#include <filesystem>
#include <vector>

namespace vistarel::files {

enum class ExistingCopy {
    Absent,     // nothing of that name
    Complete,   // the source's bytes, all of them (or the source itself)
    Incomplete, // a copy of the source cut short: shorter, or of its size, with the source's
                // bytes where it has any and zeros elsewhere
    Different,  // anything else: another file, never replaced
};

ExistingCopy CheckExistingCopy(const std::filesystem::path &source,
                               const std::filesystem::path &destination);

// The same for several destinations (a photo's folder and its backups), the source read once.
std::vector<ExistingCopy> CheckExistingCopies(const std::filesystem::path &source,
                                              const std::vector<std::filesystem::path> &copies);

} // namespace vistarel::files
