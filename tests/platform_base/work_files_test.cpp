/*
 * Checks how the hidden files behind an atomic write are named, recognised and swept up, and how
 * system errors are worded for users. A work file is made in the target's own folder, under a name
 * that IsWorkFileName must tell from a user's file; the sweep must then remove what a dead process
 * left and spare what a living writer holds. To get a real leftover, one test kills a forked child
 * in the middle of a write.
 */
#include "platform/base/atomic_file.h"
#include "platform/base/system_error_text.h"
#include "platform/base/work_files.h"
#include "tests/support/test_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

using namespace vistarel;
using vistarel::test::EntryCount;
using vistarel::test::ReadFileText;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

TEST(WorkFiles, NamesFitAndAreRecognisedEvenForTheLongestPhotoNames) {
    TempDir dir;
    // 255 bytes, the longest name a folder takes, with two-byte characters where it is cut.
    std::string longName(231, 'a');
    // Twelve two-byte characters add 24 bytes to the 231, which makes 255.
    for (int i = 0; i < 12; ++i)
        longName += "\xC3\xA9";
    ASSERT_EQ(longName.size(), 255u);
    for (const std::string &name : {std::string("photo.jpg"), longName}) {
        SCOPED_TRACE(name.size());
        const auto work = files::CreateWorkFile(dir / name);
        ::close(work.fd);
        const std::string made = work.path.filename().string();
        // A work name adds a leading dot, the marker, an identifier and .tmp, so a 255-byte photo
        // name must be shortened or the file could not be created.
        EXPECT_LE(made.size(), 255u);
        EXPECT_TRUE(files::IsWorkFileName(made));
        EXPECT_EQ(work.path.parent_path(), dir.path());
        // Cut on a character boundary: no lone continuation byte before the marker.
        const auto marker = made.rfind(".vistarel-");
        EXPECT_NE(static_cast<unsigned char>(made[marker - 1]) & 0xC0, 0x80u);
        fs::remove(work.path);
    }
    // A write of that long name goes through whole.
    ASSERT_TRUE(files::WriteFileAtomically(
        dir / longName, std::span(reinterpret_cast<const std::uint8_t *>("new"), 3)));
    EXPECT_EQ(ReadFileText(dir / longName), "new");
}

TEST(WorkFiles, OnlyWorkFileNamesAreRecognised) {
    // The false rows are near misses: no leading dot, an empty identifier, capitals in it, no
    // photo name, no marker, or text after .tmp. Accepting one could cost a user's file in a
    // cleanup.
    const struct {
        const char *name;
        bool work;
    } cases[] = {
        {".photo.jpg.vistarel-1a2b3c4d.tmp", true},
        {".photo.jpg.vistarel-3499211612.tmp", true}, // an older version's name
        {"photo.jpg.vistarel-1a2b3c4d.tmp", false},   // not hidden: a user's own file
        {".photo.jpg.vistarel-.tmp", false},
        {".photo.jpg.vistarel-1A2B.tmp", false},
        {".vistarel-1a2b.tmp", false},
        {".photo.jpg.tmp", false},
        {".photo.jpg.vistarel-1a2b.tmp.jpg", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(files::IsWorkFileName(c.name), c.work) << c.name;
}

TEST(WorkFiles, CleanupRemovesAKilledRunsWorkFilesAndKeepsLivingOnesAndTheUsers) {
    TempDir dir;
    WriteFileText(dir / "photo.jpg", "photo");
    // Hidden and carrying the marker, but ending in .txt: the marker alone must not condemn a
    // file.
    WriteFileText(dir / ".photo.jpg.vistarel-notmine.txt", "user's");
    // A writer in another process, killed while its work file is open.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL cannot be caught, so this writer's destructor never runs and its work file stays
        // behind.
        files::AtomicFileWriter writer(dir / "photo.jpg");
        writer.write("half", 4);
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The photo, the user's file and the child's leftover; without that third entry the sweep
    // would have nothing to prove.
    ASSERT_EQ(EntryCount(dir.path()), 3u);

    // A writer of this process is still at work: its file stays.
    files::AtomicFileWriter living(dir / "other.jpg");
    living.write("new", 3);
    EXPECT_EQ(files::RemoveStaleWorkFiles(dir.path()), 1);
    // The living writer's file made four entries and the sweep took one away. other.jpg itself
    // does not exist before commit().
    EXPECT_EQ(EntryCount(dir.path()), 3u);
    EXPECT_TRUE(fs::exists(living.temporaryPath()));
    // Committing after the sweep shows that the living work file was left usable, not merely
    // present.
    living.commit();
    EXPECT_EQ(ReadFileText(dir / "other.jpg"), "new");
    EXPECT_EQ(ReadFileText(dir / "photo.jpg"), "photo");
    EXPECT_EQ(ReadFileText(dir / ".photo.jpg.vistarel-notmine.txt"), "user's");
}

TEST(SystemErrors, ReachUsersInFrench) {
    // A full disk and an exhausted quota share one text, as both mean that no more can be written.
    const struct {
        int code;
        const char *text;
    } cases[] = {
        {ENOSPC, "Disque plein"},        {EDQUOT, "Disque plein"},
        {EACCES, "Permission refusée"},  {EROFS, "Système de fichiers en lecture seule"},
        {ENAMETOOLONG, "Nom trop long"}, {ENOENT, "Fichier introuvable"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(files::SystemErrorText(c.code), c.text);
    // A code without a text of its own falls back to a general sentence that keeps the number.
    EXPECT_EQ(files::SystemErrorText(9999), "Erreur du système (code 9999)");
    EXPECT_EQ(files::SystemErrorCode(std::system_error(ENOSPC, std::generic_category(), "x")),
              ENOSPC);
    // filesystem_error derives from system_error, and the generic permission_denied condition has
    // the value EACCES.
    EXPECT_EQ(files::SystemErrorCode(
                  fs::filesystem_error("x", std::make_error_code(std::errc::permission_denied))),
              EACCES);
}
