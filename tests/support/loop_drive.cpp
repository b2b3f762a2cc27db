#include "tests/support/loop_drive.h"

#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace vistarel::test {

namespace {

struct DriveTools {
    const char *formatter;
    std::vector<std::string> format; // formatter and its options, the image added last
    std::vector<std::string> driver; // driver and its options, device and mount point added last
};

DriveTools ToolsOf(DriveKind kind) {
    switch (kind) {
    case DriveKind::ExFat:
        return {"mkfs.exfat", {"mkfs.exfat"}, {"mount.exfat-fuse"}};
    case DriveKind::Fat32:
        // fusefat mounts read-only unless told otherwise.
        return {"mkfs.vfat", {"mkfs.vfat", "-F", "32"}, {"fusefat", "-o", "rw+"}};
    case DriveKind::Ntfs:
        return {"mkntfs", {"mkntfs", "-F", "-Q"}, {"ntfs-3g"}};
    }
    return {};
}

std::string WithoutNewline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

bool Mounted(const fs::path &point) {
    struct stat here {
    }, parent{};
    if (::stat(point.c_str(), &here) != 0)
        return errno == ENOTCONN; // a mount whose driver died
    if (::stat(point.parent_path().c_str(), &parent) != 0)
        return false;
    return here.st_dev != parent.st_dev;
}

// A process that has ended but that nobody reaped (the drivers run as daemons, whose parent may
// not reap them in a container) counts as gone.
bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

} // namespace

LoopDrive::LoopDrive(DriveKind kind, const fs::path &image, const fs::path &mountPoint,
                     int megabytes)
    : kind_(kind), image_(image), mountPoint_(mountPoint) {
    if (::geteuid() != 0) {
        whyNot_ = "il faut être root pour attacher et monter un disque (loop device)";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        whyNot_ = "pas de /dev/fuse : les pilotes en espace utilisateur ne peuvent pas monter";
        return;
    }
    const DriveTools tools = ToolsOf(kind);
    for (const std::string &tool :
         {std::string("losetup"), std::string(tools.formatter), tools.driver.front()})
        if (!ToolAvailable(tool)) {
            whyNot_ = tool + " est introuvable";
            return;
        }

    std::error_code ec;
    fs::create_directories(mountPoint_, ec);
    { std::ofstream(image_, std::ios::binary); }
    fs::resize_file(image_, std::uintmax_t(megabytes) << 20, ec);
    if (ec) {
        whyNot_ = "image impossible à créer : " + ec.message();
        return;
    }
    std::vector<std::string> format = tools.format;
    format.push_back(image_.string());
    if (const CommandResult made = RunCommand(format); made.exitCode != 0) {
        whyNot_ = std::string(tools.formatter) + " a échoué : " + made.err;
        return;
    }
    // Other tests attach loop devices at the same moment: a device taken between losetup's
    // choice and its attachment makes it fail, and a second try takes the next one.
    for (int attempt = 0; attempt < 5 && device_.empty(); ++attempt) {
        const CommandResult attached = RunCommand({"losetup", "-f", "--show", image_.string()});
        if (attached.exitCode == 0)
            device_ = WithoutNewline(attached.out);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (device_.empty()) {
        whyNot_ = "pas de disque en boucle (loop device) libre";
        return;
    }
    startGuard();
    if (!mount())
        whyNot_ = tools.driver.front() + " n'a pas pu monter " + device_;
}

LoopDrive::~LoopDrive() {
    unmount();
    if (!device_.empty()) {
        // The driver may still hold the device for a moment after its mount is gone.
        bool detached = false;
        for (int attempt = 0; attempt < 50 && !detached; ++attempt) {
            detached = RunCommand({"losetup", "-d", device_}).exitCode == 0;
            if (!detached)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!detached)
            ADD_FAILURE() << "le disque en boucle " << device_ << " n'a pas pu être détaché";
    }
    if (guard_ > 0) {
        ::close(guardPipe_);
        ::waitpid(guard_, nullptr, 0);
    }
}

void LoopDrive::startGuard() {
    // It waits for the end of its pipe, which comes when this object is done or when the test
    // process dies; then it unmounts the drive and detaches the device, when still this
    // drive's (another test may have taken the device since).
    static const char script[] =
        "cat >/dev/null\n"
        "umount -l \"$1\" 2>/dev/null\n"
        "if [ \"$(cat /sys/block/${2#/dev/}/loop/backing_file 2>/dev/null)\" = \"$3\" ]; then\n"
        "    losetup -d \"$2\"\n"
        "fi\n";
    std::error_code ec;
    const std::string point = mountPoint_.string(), image = fs::canonical(image_, ec).string();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its own session: a signal to the test's process group leaves it alive.
        ::setsid();
        ::dup2(ends[0], 0);
        ::execl("/bin/sh", "sh", "-c", script, "sh", point.c_str(), device_.c_str(), image.c_str(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(ends[0]);
    if (pid < 0) {
        ::close(ends[1]);
        return;
    }
    guard_ = pid;
    guardPipe_ = ends[1];
}

bool LoopDrive::mount() {
    if (mounted_)
        return true;
    if (device_.empty())
        return false;
    std::vector<std::string> driver = ToolsOf(kind_).driver;
    driver.push_back(device_);
    driver.push_back(mountPoint_.string());
    const CommandResult started = RunCommand(driver);
    mounted_ = started.exitCode == 0 && Mounted(mountPoint_);
    if (!mounted_ && Mounted(mountPoint_))
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
    return mounted_;
}

bool LoopDrive::unmount() {
    if (!mounted_)
        return true;
    const pid_t driver = driverPid();
    // A process the test started may still be closing its files on the drive.
    bool done = false;
    for (int attempt = 0; attempt < 100 && !done; ++attempt) {
        done = ::umount2(mountPoint_.c_str(), 0) == 0 || errno == EINVAL;
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!done) {
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
        ADD_FAILURE() << "le disque monté sur " << mountPoint_ << " était occupé : détaché";
    }
    mounted_ = false;
    // The driver writes what it still holds when it ends.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (driver > 0 && Running(driver) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done;
}

void LoopDrive::killDriver() {
    if (const pid_t driver = driverPid(); driver > 0) {
        ::kill(driver, SIGKILL);
        while (Running(driver))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The driver is the process whose command line names this drive's mount point.
pid_t LoopDrive::driverPid() const {
    const std::string point = mountPoint_.string();
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        for (std::size_t start = 0; start < line.size();) {
            const std::size_t end = line.find('\0', start);
            args.push_back(line.substr(start, end - start));
            start = end == std::string::npos ? line.size() : end + 1;
        }
        if (!args.empty() && args.back() == point && args.size() >= 2 &&
            args[args.size() - 2] == device_)
            return static_cast<pid_t>(std::stol(name));
    }
    return -1;
}

} // namespace vistarel::test
