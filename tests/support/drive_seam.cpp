/*
 * Hands a simulated drive to a child process through environment variables and reads it back
 * there. The parent turns a DriveSeam into LD_PRELOAD plus settings; the child finds the preloaded
 * symbol and parses the folder from the same variable. RerunOnDrive starts the current test's own
 * binary this way.
 */
#include "tests/support/drive_seam.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace vistarel::test {

namespace {

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace

std::vector<std::string> DriveSeamEnvironment(const DriveSeam &drive) {
    // The folder is made absolute so that it does not depend on the child's working directory.
    std::vector<std::string> env{
        std::string("LD_PRELOAD=") + VISTAREL_DRIVE_SEAM,
        std::string("VISTAREL_DRIVE_SEAM=") + DriveKindName(drive.kind) + ":" +
            std::filesystem::absolute(drive.folder).string(),
        "VISTAREL_DRIVE_SEAM_MAX_FILE=" +
            (drive.maxFileBytes ? std::to_string(drive.maxFileBytes) : std::string("4294967295")),
    };
    if (drive.owner >= 0)
        env.push_back("VISTAREL_DRIVE_SEAM_OWNER=" + std::to_string(drive.owner));
    return env;
}

CommandResult RunOnDrive(const DriveSeam &drive, const std::vector<std::string> &argv) {
    return RunCommandWithEnvironment(argv, DriveSeamEnvironment(drive));
}

bool DriveSeamLoaded() {
    using Loaded = int (*)();
    // Looked up at run time, so the program links without the seam; null means it was not
    // preloaded.
    void *symbol = ::dlsym(RTLD_DEFAULT, "vistarel_drive_seam_loaded");
    return symbol && reinterpret_cast<Loaded>(symbol)() != 0;
}

std::filesystem::path DriveSeamFolder() {
    const char *value = std::getenv("VISTAREL_DRIVE_SEAM");
    // Splits at the first colon, so "kind:/tmp/a:b" yields "/tmp/a:b".
    if (!value || !std::strchr(value, ':'))
        return {};
    return std::strchr(value, ':') + 1;
}

CommandResult RerunOnDrive(const DriveSeam &drive) {
    if (Sanitized()) {
        CommandResult skipped;
        // VISTAREL_ON_DRIVE turns 77 into a skip.
        skipped.exitCode = 77;
        return skipped;
    }
    // Null outside a running test, so call this only from a test body.
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return RunOnDrive(drive, {self.string(), std::string("--gtest_filter=") +
                                                 test->test_suite_name() + "." + test->name()});
}

} // namespace vistarel::test
