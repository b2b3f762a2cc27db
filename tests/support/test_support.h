// Helpers shared by every test executable: a program folder of its own per test, the
// real-world corpus, the outside tools used as oracles, and running a command.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vistarel::test {

// A fresh folder removed with everything in it when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points VISTAREL_HOME at a temporary folder for the life of the object, so that no test
// reads or writes the real program folder.
class ScopedProgramHome {
public:
    ScopedProgramHome();
    ~ScopedProgramHome();
    const std::filesystem::path &path() const { return dir_.path(); }

private:
    TempDir dir_;
    std::optional<std::string> previous_;
};

// The corpus folder ($VISTAREL_CORPUS, else ../shared/corpus beside the project), or nothing.
std::optional<std::filesystem::path> CorpusDir();

// Whether a program is found on PATH.
bool ToolAvailable(const std::string &program);

// Whether the tests run under CI (CI=true), where every oracle tool must be present.
bool RunningInCI();

struct CommandResult {
    int exitCode = -1; // -1 when the program could not be started or died by a signal
    std::string out;
    std::string err;
};

// Runs a program with an argument vector (no shell), optionally feeding standard input.
CommandResult RunCommand(const std::vector<std::string> &argv, const std::string &input = {});
// The same with entries "NAME=value" added to (or put in place of) the environment.
CommandResult RunCommandWithEnvironment(const std::vector<std::string> &argv,
                                        const std::vector<std::string> &environment,
                                        const std::string &input = {});

std::vector<unsigned char> ReadFileBytes(const std::filesystem::path &path);
void WriteFileBytes(const std::filesystem::path &path, const std::vector<unsigned char> &bytes);
void WriteFileText(const std::filesystem::path &path, const std::string &text);
// A file's bytes into a new file. std::filesystem::copy_file also sets the mode, which drives
// without modes (FAT through its user-space driver) refuse.
void CopyFileBytes(const std::filesystem::path &from, const std::filesystem::path &to);
std::string ReadFileText(const std::filesystem::path &path);
// A text's bytes, for the writers that take bytes.
std::span<const std::uint8_t> BytesOf(const std::string &text);

// The number of entries (files and folders) directly in a folder.
size_t EntryCount(const std::filesystem::path &folder);

// Every regular file under a folder whose extension (case-insensitive) is in the list.
std::vector<std::filesystem::path> FilesWithExtensions(const std::filesystem::path &folder,
                                                       const std::vector<std::string> &extensions);

} // namespace vistarel::test

// Skips the current test when the corpus (or one of its sub-folders) is absent; else gives
// its path in the named variable.
#define VISTAREL_REQUIRE_CORPUS(var, sub)                                                          \
    auto var##_root = ::vistarel::test::CorpusDir();                                               \
    if (!var##_root || !std::filesystem::exists(*var##_root / (sub)))                              \
        GTEST_SKIP() << "corpus folder absent: " << (sub);                                         \
    const std::filesystem::path var = *var##_root / (sub)

// Skips the current test when an outside program is missing; under CI=true, where
// scripts/setup has installed every oracle, a missing one is a failure, not a silent pass.
#define VISTAREL_REQUIRE_TOOL(program)                                                             \
    if (!::vistarel::test::ToolAvailable(program)) {                                               \
        if (::vistarel::test::RunningInCI())                                                       \
            GTEST_FAIL() << "outside tool missing under CI: " << (program);                        \
        GTEST_SKIP() << "outside tool missing: " << (program);                                     \
    }                                                                                              \
    static_assert(true)
