// The kinds of drives photographers plug in, as the tests of the writers make them: on real
// mounts of loop images (loop_drive.h) or through the seam that makes a folder answer as they
// do (drive_seam.h).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vistarel::test {

enum class DriveKind { ExFat, Fat32, Ntfs };

// "exfat", "fat32", "ntfs": the seam's spelling, test names and messages.
inline const char *DriveKindName(DriveKind kind) {
    switch (kind) {
    case DriveKind::ExFat:
        return "exfat";
    case DriveKind::Fat32:
        return "fat32";
    case DriveKind::Ntfs:
        return "ntfs";
    }
    return "";
}

inline void PrintTo(DriveKind kind, std::ostream *os) {
    *os << DriveKindName(kind);
}

// The name of a test made for each kind of drive.
inline std::string DriveTestName(const ::testing::TestParamInfo<DriveKind> &info) {
    return DriveKindName(info.param);
}

} // namespace vistarel::test
