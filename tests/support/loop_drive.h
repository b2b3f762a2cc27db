// A drive made the way cameras and computers make them (exFAT, FAT32, NTFS), in an image file
// of the test's folder, on a loop device, mounted by its user-space driver as many desktops
// mount such drives. Unmounted (also when its driver died) and detached when the object dies.
// Needs root, /dev/fuse, losetup and the formatter and driver of the kind; when one is missing
// the object is not ready and says why, and the test skips (VISTAREL_REQUIRE_DRIVE).
#pragma once

#include "tests/support/drive_kind.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vistarel::test {

class LoopDrive {
public:
    // Makes a drive of `megabytes` in `image` and mounts it at `mountPoint` (created).
    LoopDrive(DriveKind kind, const std::filesystem::path &image,
              const std::filesystem::path &mountPoint, int megabytes);
    ~LoopDrive();
    LoopDrive(const LoopDrive &) = delete;
    LoopDrive &operator=(const LoopDrive &) = delete;

    bool ready() const { return mounted_; }
    // Why the drive could not be made or mounted (empty when ready).
    const std::string &whyNot() const { return whyNot_; }
    DriveKind kind() const { return kind_; }
    const std::filesystem::path &path() const { return mountPoint_; }
    std::filesystem::path operator/(const std::string &name) const { return mountPoint_ / name; }

    // Unmounts and waits for the driver to end, so that what the image holds is what a later
    // mount reads (nothing is left in the driver's caches).
    bool unmount();
    bool mount();
    // Kills the driver, as a card pulled out of its reader: the mount point then answers
    // ENOTCONN until unmounted.
    void killDriver();

private:
    pid_t driverPid() const;
    void startGuard();

    DriveKind kind_;
    std::filesystem::path image_, mountPoint_;
    std::string device_;
    std::string whyNot_;
    bool mounted_ = false;
    // A process of its own that unmounts and detaches the drive when this test process dies
    // without its destructors (killed at its time limit, crashed).
    pid_t guard_ = -1;
    int guardPipe_ = -1;
};

} // namespace vistarel::test

// Makes the drive `var` of the kind in the folder (image and mount point named after the
// variable), or skips the current test with the reason.
#define VISTAREL_REQUIRE_DRIVE(var, kind, folder, megabytes)                                       \
    ::vistarel::test::LoopDrive var((kind), (folder) / (#var ".img"), (folder) / #var,             \
                                    (megabytes));                                                  \
    if (!var.ready())                                                                              \
    GTEST_SKIP() << ::vistarel::test::DriveKindName(kind) << " : " << var.whyNot()
