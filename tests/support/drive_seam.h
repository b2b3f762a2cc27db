// Drives of other systems for tests that cannot mount them: a folder answers as exFAT, FAT32
// or NTFS do through their user-space drivers (see drive_seam.c), in a child process that
// loads the seam. Tests that mount real drives from loop images live elsewhere; these run on
// any machine.
#pragma once

#include "tests/support/drive_kind.h"
#include "tests/support/test_support.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vistarel::test {

struct DriveSeam {
    DriveKind kind = DriveKind::ExFat;
    std::filesystem::path folder; // the folder that answers as the drive
    // FAT32 only: the size no file may reach (0: 4 GiB, the drive's own).
    std::uint64_t maxFileBytes = 0;
    // The owner every file of the folder shows (-1: their own), as a drive mounted for
    // another user shows.
    int owner = -1;
};

// The environment entries that load the seam for `drive` in a child process.
std::vector<std::string> DriveSeamEnvironment(const DriveSeam &drive);

// Runs a program as RunCommand does, its process seeing `drive`.
CommandResult RunOnDrive(const DriveSeam &drive, const std::vector<std::string> &argv);

// Whether this process was started with the seam (a test run again by RerunOnDrive).
bool DriveSeamLoaded();
// In such a process, the folder that answers as the drive.
std::filesystem::path DriveSeamFolder();

// Runs the current test again in a child process of this test program, with the seam for
// `drive`; its outcome. A sanitizer build cannot load the seam: the test is then skipped.
CommandResult RerunOnDrive(const DriveSeam &drive);

} // namespace vistarel::test

// In a test: run the rest of it in a child process that sees `drive`, and pass when that
// child passes. In the child the macro does nothing.
#define VISTAREL_ON_DRIVE(drive)                                                                   \
    if (!::vistarel::test::DriveSeamLoaded()) {                                                    \
        const auto seamRun = ::vistarel::test::RerunOnDrive(drive);                                \
        if (seamRun.exitCode == 77)                                                                \
            GTEST_SKIP() << "the seam cannot be loaded in a sanitizer build";                      \
        EXPECT_EQ(seamRun.exitCode, 0) << seamRun.out << seamRun.err;                              \
        return;                                                                                    \
    }                                                                                              \
    static_assert(true)
