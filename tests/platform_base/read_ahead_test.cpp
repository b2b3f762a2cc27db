// Reading ahead of the copier: the next files are brought into memory before they are copied,
// never more than the files and bytes allowed ahead, and a file that cannot be read is passed.
#include "platform/base/read_ahead.h"
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace vistarel;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

namespace {

// The reading runs on its own thread: its effects are awaited, up to a generous limit.
bool Eventually(const std::function<bool()> &condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// Whether every page of the file is in memory; the file's pages are dropped first when asked.
bool Resident(const fs::path &file, bool dropFirst = false) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const std::size_t size = fs::file_size(file);
    if (dropFirst) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    void *map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return false;
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> pages((size + std::size_t(page) - 1) / std::size_t(page));
    bool all = ::mincore(map, size, pages.data()) == 0;
    for (const unsigned char p : pages)
        all = all && (p & 1);
    ::munmap(map, size);
    return all;
}

} // namespace

TEST(ReadAhead, StaysWithinTheFilesAndBytesAllowedAheadAndPassesWhatItCannotRead) {
    TempDir dir;
    std::vector<fs::path> files;
    for (int i = 0; i < 10; ++i) {
        files.push_back(dir / ("f" + std::to_string(i) + ".jpg"));
        if (i != 4) // one source has gone
            WriteFileText(files.back(), std::string(1 << 20, char('a' + i)));
    }
    {
        // 3 MB ahead: the caller's file and the next two.
        files::ReadAhead ahead(files, 8, 3 << 20);
        ASSERT_TRUE(Eventually([&] { return ahead.Requested() == 3; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(ahead.Requested(), 3u);
        ahead.At(2); // two files copied: two more may be read, the missing one costs nothing
        ASSERT_TRUE(Eventually([&] { return ahead.Requested() == 6; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(ahead.Requested(), 6u);
        ahead.At(10);
        EXPECT_TRUE(Eventually([&] { return ahead.Requested() == 10; }));
    }
    {
        // Small files: the count holds it back.
        files::ReadAhead ahead(files, 2);
        ASSERT_TRUE(Eventually([&] { return ahead.Requested() == 2; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(ahead.Requested(), 2u);
        // Left while it waits: the job ends at once.
    }
}

TEST(ReadAhead, TheNextFilesAreInMemoryBeforeTheyAreCopied) {
    TempDir dir;
    std::vector<fs::path> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(dir / ("f" + std::to_string(i) + ".jpg"));
        WriteFileText(files.back(), std::string(256 << 10, char('a' + i)));
    }
    for (const fs::path &file : files)
        Resident(file, true);
    if (Resident(files[2]))
        GTEST_SKIP() << "this file system keeps every file in memory";
    files::ReadAhead ahead(files, 2);
    EXPECT_TRUE(Eventually([&] { return Resident(files[1]); }));
    EXPECT_FALSE(Resident(files[2])); // two files ahead at most
}
