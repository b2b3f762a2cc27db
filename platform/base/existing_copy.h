// Whether a destination already holds a complete copy of a source, for the jobs that skip a
// file copied before: a copy cut short by a crash or a full disk (0 bytes, fewer bytes, or
// the right size with zeros where the data never reached the disk) must be copied again, never
// taken for done; and a shorter or differing file that is no copy of the source at all is
// another photo, to be kept. Three samples of 64 KB decide, never a whole read. No Qt here.
#pragma once

#include <filesystem>

namespace vistarel::files {

enum class ExistingCopy {
    Absent,     // nothing of that name
    Complete,   // at least the source's size, and where the sizes match the same bytes at
                // its start, middle and end; also anything that is not a regular file, or
                // cannot be read: it is left alone
    Incomplete, // a copy of the source cut short: shorter, or of its size, with its bytes
                // where it has any and zeros elsewhere
    Different,  // shorter than the source, or of its size, with other bytes: another file
};

ExistingCopy CheckExistingCopy(const std::filesystem::path &source,
                               const std::filesystem::path &destination);

} // namespace vistarel::files
