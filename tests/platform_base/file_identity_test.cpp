// A replaced file keeps its identity: the file behind a symbolic link, its owner, group and
// mode; an edit in place refuses what it could not keep or what the user made read-only; the
// file layers' failures read in French, a full disk included.
#include "platform/base/atomic_file.h"
#include "platform/base/file_error.h"
#include "platform/base/file_identity.h"
#include "platform/base/work_files.h"
#include "tests/support/test_support.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

using namespace vistarel;
using vistarel::test::BytesOf;
using vistarel::test::EntryCount;
using vistarel::test::ReadFileText;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

namespace {

// Judges by name alone and looks only at the folder's direct entries, so neither the content nor
// the kind of an entry plays a part.
bool ContainsWorkFile(const fs::path &folder) {
    for (const auto &e : fs::directory_iterator(folder))
        if (files::IsWorkFileName(e.path().filename().string()))
            return true;
    return false;
}

} // namespace

TEST(FileIdentity, AReplacementThroughALinkEditsTheFileBehindItAndKeepsTheLink) {
    TempDir dir;
    fs::create_directories(dir / "photos");
    WriteFileText(dir / "photos" / "p.jpg", "old");
    ::chmod((dir / "photos" / "p.jpg").c_str(), 0640);
    // The target is relative, so it resolves against the folder holding the link, not the current
    // directory; FollowLinks must join the two to reach photos/p.jpg.
    fs::create_symlink("photos/p.jpg", dir / "lien.jpg");
    // A chain of two links.
    fs::create_symlink("lien.jpg", dir / "lien2.jpg");

    // The write is given the outer link, so two hops must be followed before the file to replace
    // is known. Renaming over the name as given would turn lien2.jpg into a plain file and leave
    // photos/p.jpg with its old text.
    ASSERT_TRUE(files::WriteFileAtomically(dir / "lien2.jpg", BytesOf("new")));
    EXPECT_TRUE(fs::is_symlink(dir / "lien.jpg"));
    EXPECT_TRUE(fs::is_symlink(dir / "lien2.jpg"));
    EXPECT_EQ(fs::read_symlink(dir / "lien.jpg"), "photos/p.jpg");
    EXPECT_EQ(ReadFileText(dir / "photos" / "p.jpg"), "new");
    EXPECT_EQ(fs::status(dir / "photos" / "p.jpg").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // photos, lien.jpg and lien2.jpg. A work file left beside the links or beside the photo would
    // raise one of these two counts.
    EXPECT_EQ(EntryCount(dir.path()), 3u);
    EXPECT_EQ(EntryCount(dir / "photos"), 1u);
    EXPECT_EQ(files::FollowLinks(dir / "lien2.jpg"), dir / "photos/p.jpg");
}

// A file manager's tags live in extended attributes: the new version carries them.
TEST(FileIdentity, AReplacementKeepsTheExtendedAttributes) {
    TempDir dir;
    const fs::path photo = dir / "p.jpg";
    WriteFileText(photo, "old");
    const std::string tags = "vacances,mer";
    // Setting the attribute doubles as a probe: where the file system refuses it, there is nothing
    // to compare after the write.
    if (::setxattr(photo.c_str(), "user.xdg.tags", tags.data(), tags.size(), 0) != 0)
        GTEST_SKIP() << "no extended attributes on this file system";
    ASSERT_TRUE(files::WriteFileAtomically(photo, BytesOf("new")));
    char value[64] = {};
    const ssize_t n = ::getxattr(photo.c_str(), "user.xdg.tags", value, sizeof value);
    // getxattr gives -1 when the attribute is gone; stopping here keeps that value from being cast
    // to a huge length. The value comes back without a terminating null, hence the explicit length
    // below.
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(value, size_t(n)), tags);
    EXPECT_EQ(ReadFileText(photo), "new");
}

TEST(FileIdentity, AReplacementKeepsTheOwnerAndGroupOfTheFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    const fs::path photo = dir / "p.jpg";
    WriteFileText(photo, "old");
    // A file newly created by this process would belong to user 0, so finding 65534 after the
    // write shows that the old owner was carried over.
    ASSERT_EQ(::chown(photo.c_str(), 65534, 65534), 0);
    ::chmod(photo.c_str(), 0604);
    ASSERT_TRUE(files::WriteFileAtomically(photo, BytesOf("new")));
    struct stat st {};
    ASSERT_EQ(::stat(photo.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    // The mask 07777 also takes in the set-user-ID, set-group-ID and sticky bits, so a stray one
    // fails the check as well as a wrong permission.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadFileText(photo), "new");
}

// Nothing here skips for root, whom the system lets write to a 0444 file: the read-only refusal is
// expected whichever user runs the test.
TEST(FileIdentity, AnEditInPlaceRefusesWhatItCouldNotKeep) {
    TempDir dir;
    const fs::path libre = dir / "libre.jpg", lecture = dir / "lecture.jpg", liee = dir / "a.jpg";
    for (const auto &f : {libre, lecture, liee})
        WriteFileText(f, "photo");
    ::chmod(lecture.c_str(), 0444);
    // The second name raises the link count of a.jpg to 2, the number expected in its reason.
    // Replacing the file under one name would leave the other on the old content.
    fs::create_hard_link(liee, dir / "b.jpg");
    fs::create_symlink("lecture.jpg", dir / "lien.jpg");
    fs::create_directories(dir / "dossier.jpg");
    const struct {
        fs::path file;
        const char *reason; // a part of the French reason; empty when the edit may go on
    } cases[] = {
        {libre, ""},
        {lecture, "lecture seule"},
        {dir / "lien.jpg", "lecture seule"}, // the file behind the link counts
        {liee, "2 noms (liens physiques)"},
        {dir / "dossier.jpg", "pas un fichier ordinaire"},
        {dir / "absent.jpg", "introuvable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const std::string reason = files::EditRefusal(c.file);
        // An empty expectation is compared whole, because find("") matches at position 0 of any
        // string and would let a refusal pass.
        if (*c.reason == 0)
            EXPECT_EQ(reason, "");
        else
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(reason.empty(), *c.reason == 0);
    }
    EXPECT_THROW(files::CheckEditable(lecture), files::EditRefused);
}

// A disk filled by the new content: the failure says "Disque plein" in French, the original
// stays and no work file is left.
TEST(FileIdentity, AFullDiskFailsInFrenchAndLeavesTheOriginal) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small disk needs root to be mounted";
    TempDir dir;
    const fs::path disk = dir / "disque";
    fs::create_directories(disk);
    // The mount holds 64 KiB: room for the three-byte original, but not for the 200 KiB written
    // below.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    // Declared after dir, so it is destroyed before it: the mount is detached first, even when an
    // ASSERT returns early. MNT_DETACH works even if a file on the mount is still open.
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    const fs::path photo = disk / "p.jpg";
    WriteFileText(photo, "old");
    std::string error;
    EXPECT_FALSE(files::WriteFileAtomically(photo, BytesOf(std::string(200 * 1024, 'x')), &error));
    EXPECT_NE(error.find("Disque plein"), std::string::npos) << error;
    EXPECT_EQ(error.find("No space"), std::string::npos) << error;
    EXPECT_EQ(ReadFileText(photo), "old");
    EXPECT_FALSE(ContainsWorkFile(disk));
    try {
        // Used directly because WriteFileAtomically reports a failure as false and text, without
        // the error code. Declared inside the try, the writer is destroyed during unwinding,
        // before the handler and the last search for work files.
        files::AtomicFileWriter writer(photo);
        // The temporary string lives until the end of this statement, so the pointer stays valid
        // throughout the call.
        writer.write(std::string(200 * 1024, 'x').data(), 200 * 1024);
        FAIL() << "the disk took more than it holds";
    } catch (const files::FileError &e) {
        EXPECT_EQ(e.code().value(), ENOSPC);
        EXPECT_TRUE(files::IsDiskWideError(e.code().value()));
        EXPECT_NE(std::string(e.what()).find("Disque plein"), std::string::npos);
    }
    EXPECT_FALSE(ContainsWorkFile(disk));
}
