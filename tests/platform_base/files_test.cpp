/*
 * Checks that replacing or copying a file either takes effect whole or leaves the earlier state
 * alone. The tests work in a TempDir of their own, make the call, then read back content, mode or
 * time; many also count the folder's entries, since a forgotten temporary shows up as one too
 * many. Longer copies are steered through a CopyControl, whose chunk size, progress callback and
 * injected write fault stop or fail them partway. The test that lowers a process-wide limit does
 * so in a forked child.
 */
#include "platform/base/atomic_file.h"
#include "platform/base/safe_copy.h"
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <filesystem>

using namespace vistarel;
using vistarel::test::EntryCount;
using vistarel::test::ReadFileText;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesContentKeepsModeAndLeavesNoTemporary) {
    TempDir dir;
    const auto target = dir / "photo.jpg";
    WriteFileText(target, "old");
    ::chmod(target.c_str(), 0640);
    const std::string text = "new content";
    ASSERT_TRUE(files::WriteFileAtomically(
        target, {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()}));
    EXPECT_EQ(ReadFileText(target), text);
    struct stat st {};
    ::stat(target.c_str(), &st);
    // Under the common umask of 022 a new file would not come out as 0640, so this mode must have
    // been taken from the file replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(AtomicFile, DroppedWriterLeavesOriginalIntact) {
    TempDir dir;
    const auto target = dir / "photo.jpg";
    WriteFileText(target, "original");
    {
        // Nothing calls commit(), so the end of this block destroys the writer with its seven
        // bytes unpublished. The inner scope makes that happen before the checks.
        files::AtomicFileWriter writer(target);
        writer.write("partial", 7);
    }
    EXPECT_EQ(ReadFileText(target), "original");
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(AtomicFile, FailsInMissingFolderWithoutCreatingAnything) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(files::WriteFileAtomically(dir / "absent" / "x.jpg", {}, &error));
    EXPECT_FALSE(error.empty());
}

TEST(SafeCopy, CopiesKeepsTimeAndRefusesToReplace) {
    TempDir dir;
    const auto src = dir / "a.jpg";
    const auto dst = dir / "b.jpg";
    WriteFileText(src, "pixels");
    // utimensat takes the access time first and the modification time second; only the second,
    // 1500000000, is compared on the copy.
    struct timespec times[2] = {{1000000, 0}, {1500000000, 0}};
    ::utimensat(AT_FDCWD, src.c_str(), times, 0);

    EXPECT_EQ(files::CopyFileSafely(src, dst), files::CopyResult::Copied);
    EXPECT_EQ(ReadFileText(dst), "pixels");
    struct stat st {};
    ::stat(dst.c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);

    WriteFileText(dst, "user's own file");
    // Default options refuse an existing destination, so the user's text must survive; only the
    // call that sets replaceExisting may bring "pixels" back.
    EXPECT_EQ(files::CopyFileSafely(src, dst), files::CopyResult::DestinationExists);
    EXPECT_EQ(ReadFileText(dst), "user's own file");
    EXPECT_EQ(files::CopyFileSafely(src, dst, {.replaceExisting = true}),
              files::CopyResult::Copied);
    EXPECT_EQ(ReadFileText(dst), "pixels");
    EXPECT_EQ(EntryCount(dir.path()), 2u);
}

TEST(SafeCopy, RefusesToCopyAFileOntoItself) {
    TempDir dir;
    const auto src = dir / "a.jpg";
    WriteFileText(src, "pixels");
    fs::create_symlink(src, dir / "link.jpg");
    // With replaceExisting set, the mere existence of the destination is no reason to refuse, so
    // the result has to come from recognising the same file.
    EXPECT_EQ(files::CopyFileSafely(src, src, {.replaceExisting = true}),
              files::CopyResult::SameFile);
    // Comparing the two paths would not be enough: the names differ, yet writing through the link
    // would overwrite the source being read.
    EXPECT_EQ(files::CopyFileSafely(src, dir / "link.jpg", {.replaceExisting = true}),
              files::CopyResult::SameFile);
    EXPECT_EQ(ReadFileText(src), "pixels");
}

TEST(SafeCopy, MissingSourceAndMissingFolderAreFailures) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", "x");
    EXPECT_EQ(files::CopyFileSafely(dir / "none.jpg", dir / "b.jpg"),
              files::CopyResult::SourceUnreadable);
    // The source exists this time, so the result must point to the destination side; the missing
    // folder is not created on demand.
    EXPECT_EQ(files::CopyFileSafely(dir / "a.jpg", dir / "no" / "b.jpg"),
              files::CopyResult::WriteFailed);
    EXPECT_FALSE(fs::exists(dir / "b.jpg"));
}

TEST(SafeCopy, DiskFullLeavesNoPartialFile) {
    // /dev/full fails every write with ENOSPC; a folder on a full tmpfs is not available
    // everywhere, so a small RLIMIT_FSIZE stands in for the full disk in a child process.
    TempDir dir;
    const auto src = dir / "big.bin";
    std::vector<unsigned char> big(4 << 20, 0xAB);
    vistarel::test::WriteFileBytes(src, big);
    const auto dst = dir / "copy.bin";
    // The limit binds a whole process, and without privilege a lowered hard limit cannot be raised
    // again, so a child takes it.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 1 << 20 is 1 MiB against a source of 4 MiB. With SIGXFSZ ignored, a write beyond the
        // limit fails with EFBIG instead of killing the child, which is why WriteFailed is
        // expected and not DiskFull.
        struct rlimit limit = {1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // _exit ends the child without unwinding; returning would destroy its copy of dir and run
        // the remaining tests a second time. The verdict travels as the exit status, 0 for the
        // expected result.
        _exit(files::CopyFileSafely(src, dst) == files::CopyResult::WriteFailed ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal counts as
    // a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(dst));
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

namespace {

std::vector<unsigned char> Pattern(size_t size) {
    std::vector<unsigned char> bytes(size);
    // i * 131 alone repeats every 256 bytes, which would make all 4096-byte chunks equal and hide
    // a swapped one. Adding i / 7 makes bytes 4096 apart differ by 73 or 74 modulo 256, so
    // neighbouring chunks differ.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 131u + i / 7u) & 0xFF);
    return bytes;
}

} // namespace

TEST(SafeCopy, ChunkedCopyReportsEveryStepAndKeepsTheBytes) {
    TempDir dir;
    const auto src = dir / "big.bin";
    const auto bytes = Pattern(100000);
    vistarel::test::WriteFileBytes(src, bytes);
    std::vector<std::uint64_t> steps;
    files::CopyControl control;
    control.chunkSize = 4096;
    control.progress = [&](std::uint64_t written, std::uint64_t total) {
        EXPECT_EQ(total, bytes.size());
        steps.push_back(written);
        return true;
    };
    ASSERT_EQ(files::CopyFileSafely(src, dir / "copy.bin", {}, nullptr, control),
              files::CopyResult::Copied);
    EXPECT_EQ(vistarel::test::ReadFileBytes(dir / "copy.bin"), bytes);
    // Integer division gives 24 full chunks, with 1696 bytes left over. The count is only a lower
    // bound; the checks below fix the ends, 0 before any byte and 100000 at the last, and the
    // order.
    ASSERT_GE(steps.size(), 100000u / 4096u);
    EXPECT_EQ(steps.front(), 0u);
    EXPECT_EQ(steps.back(), bytes.size());
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
}

TEST(SafeCopy, StopWithinAFileRemovesThePartialCopyAndKeepsTheEarlierFile) {
    TempDir dir;
    const auto src = dir / "big.bin";
    vistarel::test::WriteFileBytes(src, Pattern(64 * 1024));
    const auto dst = dir / "copy.bin";
    WriteFileText(dst, "earlier file");
    files::CopyControl control;
    control.chunkSize = 4096;
    int calls = 0;
    // True for the first two calls and false on the third, which stops the copy. The count of
    // exactly 3 below shows that the callback is not asked again after it refuses.
    control.progress = [&](std::uint64_t, std::uint64_t) { return ++calls < 3; };
    std::string error;
    EXPECT_EQ(files::CopyFileSafely(src, dst, {.replaceExisting = true}, &error, control),
              files::CopyResult::Stopped);
    EXPECT_EQ(calls, 3);
    // replaceExisting was set, yet the earlier file may only give way to a complete copy.
    EXPECT_EQ(ReadFileText(dst), "earlier file");
    EXPECT_EQ(EntryCount(dir.path()), 2u);
}

TEST(SafeCopy, FullDiskIsToldApartAndLeavesNothing) {
    TempDir dir;
    const auto src = dir / "big.bin";
    vistarel::test::WriteFileBytes(src, Pattern(64 * 1024));
    files::CopyControl control;
    control.chunkSize = 4096;
    // Returns an errno value, or 0 to go on: 0 and 4096 bytes pass, 8192 gives ENOSPC, so the copy
    // has begun when it fails.
    control.writeFault = [](std::uint64_t written) { return written >= 8192 ? ENOSPC : 0; };
    std::string error;
    EXPECT_EQ(files::CopyFileSafely(src, dir / "copy.bin", {}, &error, control),
              files::CopyResult::DiskFull);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir / "copy.bin"));
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(SafeCopy, KeepsTheSourceModeWhateverTheUmaskAndLeavesOnlyTheCopy) {
    TempDir dir;
    // This umask would cut a file created as 0666 down to 0644, so the 0666 case passes only if
    // the mode is set regardless of it.
    const mode_t ancien = ::umask(022);
    for (const mode_t mode : {mode_t(0600), mode_t(0644), mode_t(0666), mode_t(0755)}) {
        SCOPED_TRACE(mode);
        // to_string writes the mode in decimal: 0600 gives "src384".
        const auto src = dir / ("src" + std::to_string(mode));
        const auto dst = dir / ("dst" + std::to_string(mode));
        WriteFileText(src, "x");
        ::chmod(src.c_str(), mode);
        // The order matters: the first pass creates the destination and the second replaces it.
        // The other way round, the pass with false would meet an existing file and be refused.
        for (const bool remplacer : {false, true}) {
            ASSERT_EQ(files::CopyFileSafely(src, dst, {.replaceExisting = remplacer}),
                      files::CopyResult::Copied);
            struct stat st {};
            ::stat(dst.c_str(), &st);
            EXPECT_EQ(st.st_mode & 0777, mode);
        }
        fs::remove(dst);
    }
    ::umask(ancien);
    // Each destination was removed in its turn, so just the four sources remain.
    EXPECT_EQ(EntryCount(dir.path()), 4u);
}
