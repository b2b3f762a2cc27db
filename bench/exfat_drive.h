// An exFAT drive for the benchmarks, as a card or a disk shared with other systems is mounted
// on many desktops: an image file formatted by mkfs.exfat, on a loop device, mounted by the
// user-space driver exfat-fuse. Needs root, /dev/fuse and the tools; else it says why.
#pragma once

#include "bench/peer_tools.h"

#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace vistarel::bench {

class ExfatDrive {
public:
    ExfatDrive(const std::filesystem::path &image, const std::filesystem::path &mountPoint,
               std::uintmax_t bytes)
        : image_(image), mountPoint_(mountPoint) {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            whyNot_ = "needs root and /dev/fuse";
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(mountPoint_, ec);
        { std::ofstream(image_, std::ios::binary); }
        std::filesystem::resize_file(image_, bytes, ec);
        if (ec || Run({"mkfs.exfat", image_.string()}, true) != 0) {
            whyNot_ = "mkfs.exfat failed or is missing";
            return;
        }
        // losetup prints the device it took.
        if (std::FILE *out =
                ::popen(("losetup -f --show '" + image_.string() + "'").c_str(), "r")) {
            char line[256] = {};
            if (std::fgets(line, sizeof line, out))
                device_ = line;
            ::pclose(out);
        }
        while (!device_.empty() && (device_.back() == '\n' || device_.back() == '\r'))
            device_.pop_back();
        if (device_.empty()) {
            whyNot_ = "no free loop device";
            return;
        }
        mounted_ = Run({"mount.exfat-fuse", device_, mountPoint_.string()}, true) == 0;
        if (!mounted_)
            whyNot_ = "mount.exfat-fuse failed or is missing";
    }

    ~ExfatDrive() {
        if (mounted_)
            for (int attempt = 0; attempt < 100 && ::umount2(mountPoint_.c_str(), 0) != 0;
                 ++attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!device_.empty())
            for (int attempt = 0; attempt < 100 && Run({"losetup", "-d", device_}, true) != 0;
                 ++attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::error_code ec;
        std::filesystem::remove(image_, ec);
    }

    ExfatDrive(const ExfatDrive &) = delete;
    ExfatDrive &operator=(const ExfatDrive &) = delete;

    bool ready() const { return mounted_; }
    const std::string &whyNot() const { return whyNot_; }
    const std::filesystem::path &path() const { return mountPoint_; }

private:
    std::filesystem::path image_, mountPoint_;
    std::string device_, whyNot_;
    bool mounted_ = false;
};

} // namespace vistarel::bench
