// The one "name without replacing" and the writers built on it, on the drives photographers
// plug in: exFAT and FAT32 (no rename flag, no links, case ignored, some characters refused,
// no owner), NTFS (no rename flag, links), each made by the seam of tests/support in a child
// run of the test, and the ordinary disk of the machine for comparison.
#include "platform/base/atomic_file.h"
#include "platform/base/copy_batch.h"
#include "platform/base/copy_staging.h"
#include "platform/base/drive_names.h"
#include "platform/base/file_identity.h"
#include "platform/base/naming.h"
#include "platform/base/safe_copy.h"
#include "platform/base/system_error_text.h"
#include "platform/base/work_files.h"
#include "tests/support/drive_seam.h"
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vistarel::files;
using vistarel::test::DriveKind;
using vistarel::test::DriveSeam;
using vistarel::test::DriveSeamFolder;
using vistarel::test::EntryCount;
using vistarel::test::ReadFileText;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

namespace {

// A finished file waiting for its name, as every writer leaves one.
fs::path Finished(const fs::path &folder, const std::string &text) {
    WorkFile work = CreateWorkFile(folder / "photo.jpg");
    EXPECT_EQ(::write(work.fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(work.fd);
    return work.path;
}

std::set<std::string> Names(const fs::path &folder) {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

struct Drive {
    DriveKind kind;
    bool ignoresCase;
    bool refusesCharacters;
};

const Drive kDrives[] = {
    {DriveKind::ExFat, true, true},
    {DriveKind::Fat32, true, true},
    {DriveKind::Ntfs, false, false},
};

DriveKind KindFromSeam() {
    // Set in the child process that runs a test's body.
    const std::string value = std::getenv("VISTAREL_DRIVE_SEAM");
    return value.rfind("fat32", 0) == 0  ? DriveKind::Fat32
           : value.rfind("ntfs", 0) == 0 ? DriveKind::Ntfs
                                         : DriveKind::ExFat;
}

const Drive &ThisDrive() {
    for (const Drive &d : kDrives)
        if (d.kind == KindFromSeam())
            return d;
    return kDrives[0];
}

// Each test runs once per kind of drive, its body in a child process of its own that sees the
// fixture's folder as that drive.
class OnEveryDrive : public ::testing::TestWithParam<DriveKind> {
protected:
    DriveSeam Seam() const { return DriveSeam{GetParam(), dir.path()}; }
    TempDir dir; // in the child: a folder of the machine's own disk
};

INSTANTIATE_TEST_SUITE_P(Drives, OnEveryDrive,
                         ::testing::Values(DriveKind::ExFat, DriveKind::Fat32, DriveKind::Ntfs),
                         [](const auto &info) {
                             return std::string(vistarel::test::DriveKindName(info.param));
                         });

} // namespace

TEST(NameWithoutReplacing, OnThisDiskANameIsGivenOnceAndNeverTakenFromAFileOrALink) {
    TempDir dir;
    const fs::path first = Finished(dir.path(), "one");
    EXPECT_EQ(NameWithoutReplacing(first, dir / "a.jpg"), 0);
    const fs::path second = Finished(dir.path(), "two");
    EXPECT_EQ(NameWithoutReplacing(second, dir / "a.jpg"), EEXIST);
    fs::create_symlink("nowhere", dir / "link.jpg");
    EXPECT_EQ(NameWithoutReplacing(second, dir / "link.jpg"), EEXIST);
    EXPECT_EQ(ReadFileText(dir / "a.jpg"), "one");
    EXPECT_EQ(ReadFileText(second), "two");
    EXPECT_TRUE(fs::is_symlink(dir / "link.jpg"));
    // This disk takes every character; a name it cannot hold is said to be too long.
    EXPECT_EQ(NameWithoutReplacing(second, dir / "nuit?.jpg"), 0);
    EXPECT_EQ(NameTheDriveTakes(dir / "x:y.jpg"), dir / "x:y.jpg");
    const fs::path third = Finished(dir.path(), "three");
    EXPECT_EQ(NameWithoutReplacing(third, dir / (std::string(300, 'n') + ".jpg")), ENAMETOOLONG);
}

TEST_P(OnEveryDrive, ANameIsGivenOnceWhateverItsCaseAndATakenOneIsRefused) {
    VISTAREL_ON_DRIVE(Seam());
    const fs::path folder = DriveSeamFolder();
    const Drive &drive = ThisDrive();
    const fs::path first = Finished(folder, "one");
    ASSERT_EQ(NameWithoutReplacing(first, folder / "IMG_0001.JPG"), 0);
    const fs::path second = Finished(folder, "two");
    EXPECT_EQ(NameWithoutReplacing(second, folder / "IMG_0001.JPG"), EEXIST);
    // On a drive that ignores case the other spelling is the same name.
    EXPECT_EQ(NameWithoutReplacing(second, folder / "img_0001.jpg"),
              drive.ignoresCase ? EEXIST : 0);
    EXPECT_EQ(ReadFileText(folder / "IMG_0001.JPG"), "one");
    if (drive.ignoresCase) {
        EXPECT_EQ(ReadFileText(second), "two"); // still waiting for a name
        EXPECT_EQ(Names(folder),
                  (std::set<std::string>{"IMG_0001.JPG", second.filename().string()}));
    } else {
        EXPECT_EQ(Names(folder), (std::set<std::string>{"IMG_0001.JPG", "img_0001.jpg"}));
    }
    // Asked again and again in one batch: each answer stays right.
    for (int i = 0; i < 20; ++i) {
        const fs::path next = Finished(folder, std::to_string(i));
        EXPECT_EQ(NameWithoutReplacing(next, folder / ("p" + std::to_string(i) + ".jpg")), 0);
        EXPECT_EQ(NameWithoutReplacing(Finished(folder, "x"), folder / "IMG_0001.JPG"), EEXIST);
    }
    EXPECT_EQ(ReadFileText(folder / "p7.jpg"), "7");
}

// FAT through fusefat gives a renamed file the time of the rename: a copy named there would
// look new, and a rerun would take it for another photo.
TEST_P(OnEveryDrive, ANamedFileKeepsTheTimesItWasGiven) {
    VISTAREL_ON_DRIVE(Seam());
    const fs::path folder = DriveSeamFolder();
    const struct timespec times[2] = {{1700000002, 0}, {1700000002, 0}};
    const fs::path copy = Finished(folder, "copy"), edit = Finished(folder, "edit");
    WriteFileText(folder / "edited.jpg", "before");
    ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, edit.c_str(), times, 0), 0);
    ASSERT_EQ(NameWithoutReplacing(copy, folder / "copy.jpg"), 0);
    ASSERT_EQ(NameReplacing(edit, folder / "edited.jpg"), 0);
    for (const char *name : {"copy.jpg", "edited.jpg"}) {
        struct stat st {};
        ASSERT_EQ(::stat((folder / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1700000002) << name;
    }
}

TEST_P(OnEveryDrive, AChangeOfCaseOfOneFileIsNoClash) {
    VISTAREL_ON_DRIVE(Seam());
    const fs::path folder = DriveSeamFolder();
    const fs::path photo = Finished(folder, "photo");
    ASSERT_EQ(NameWithoutReplacing(photo, folder / "dsc_0003.jpg"), 0);
    EXPECT_EQ(NameWithoutReplacing(folder / "dsc_0003.jpg", folder / "DSC_0003.JPG"), 0);
    EXPECT_EQ(Names(folder), std::set<std::string>{"DSC_0003.JPG"});
    EXPECT_EQ(ReadFileText(folder / "DSC_0003.JPG"), "photo");
}

TEST_P(OnEveryDrive, ANameTheDriveRefusesIsToldAndTheFileWaitsForAnother) {
    VISTAREL_ON_DRIVE(Seam());
    const fs::path folder = DriveSeamFolder();
    const Drive &drive = ThisDrive();
    const fs::path file = Finished(folder, "night");
    const int code = NameWithoutReplacing(file, folder / "nuit?.jpg");
    if (!drive.refusesCharacters) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(NameTheDriveTakes(folder / "a|b.jpg"), folder / "a|b.jpg");
        return;
    }
    EXPECT_EQ(code, EILSEQ);
    EXPECT_EQ(ReadFileText(file), "night");
    EXPECT_EQ(SystemErrorText(code), "Nom refusé par ce disque");
    // Asked of the drive, once, leaving nothing.
    EXPECT_EQ(NameTheDriveTakes(folder / "nuit?.jpg"), folder / "nuit_.jpg");
    EXPECT_EQ(NameTheDriveTakes(folder / "a\"*:<>\\|b.jpg"), folder / "a_______b.jpg");
    EXPECT_EQ(NameTheDriveTakes(folder / "plain.jpg"), folder / "plain.jpg");
    EXPECT_EQ(Names(folder).size(), 1u);
    EXPECT_EQ(NameWithoutReplacing(file, folder / "nuit_.jpg"), 0);
    // A photo the user renames to such a name is asked for first: the drive (fusefat) would
    // lose the file whose rename it refuses.
    WriteFileText(folder / "photo.jpg", "photo");
    EXPECT_EQ(NameWithoutReplacing(folder / "photo.jpg", folder / "photo?.jpg"), EILSEQ);
    EXPECT_EQ(NameReplacing(folder / "photo.jpg", folder / "photo|.jpg"), EILSEQ);
    EXPECT_EQ(ReadFileText(folder / "photo.jpg"), "photo");
    EXPECT_EQ(Names(folder), (std::set<std::string>{"nuit_.jpg", "photo.jpg"}));
}

TEST_P(OnEveryDrive, TheWritersLandANameWithRefusedCharactersUnderUnderscores) {
    VISTAREL_ON_DRIVE(Seam());
    const fs::path folder = DriveSeamFolder();
    const Drive &drive = ThisDrive();
    const std::string landed = drive.refusesCharacters ? "vue_ nuit_.jpg" : "vue: nuit?.jpg";
    {
        auto w = AtomicFileWriter::ForOutput(folder / "vue: nuit?.jpg");
        w.write("tool", 4);
        ASSERT_TRUE(w.commitAsNew(folder / "vue: nuit?.jpg"));
        EXPECT_EQ(w.target(), folder / landed);
    }
    EXPECT_EQ(ReadFileText(folder / landed), "tool");
    // The copier says which name it took; the same name again is taken.
    const fs::path source = dir / "source.jpg";
    WriteFileText(source, "copied");
    fs::path given;
    EXPECT_EQ(CopyFileSafely(source, folder / "a*b.jpg", {.nameGiven = &given}),
              CopyResult::Copied);
    EXPECT_EQ(given, folder / (drive.refusesCharacters ? "a_b.jpg" : "a*b.jpg"));
    EXPECT_EQ(ReadFileText(given), "copied");
    if (drive.refusesCharacters) {
        EXPECT_EQ(CopyFileSafely(source, folder / "a*b.jpg", {}), CopyResult::DestinationExists);
    }
    // A batch renames too, and says so in its outcome.
    CopyBatch batch;
    CopyBatch::Id id = 0;
    ASSERT_EQ(batch.Stage(source, folder / "c?d.jpg", {}, nullptr, {}, &id), CopyResult::Copied);
    const auto outcomes = batch.Commit();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].error, 0);
    EXPECT_EQ(outcomes[0].destination, folder / (drive.refusesCharacters ? "c_d.jpg" : "c?d.jpg"));
    EXPECT_TRUE(batch.Finish().empty());
    for (const auto &name : Names(folder))
        EXPECT_FALSE(IsWorkFileName(name)) << name;
}

TEST_P(OnEveryDrive, WritersOfOneFolderNeverTakeOneAnothersNames) {
    VISTAREL_ON_DRIVE(Seam());
    const fs::path folder = DriveSeamFolder();
    // Four threads give 40 files each the first free name of one series: every file keeps
    // its own name, none replaces another. Two of them keep the folder open as a batch does.
    constexpr int kThreads = 4, kFiles = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::optional<FoldersKeptOpen> kept;
            if (t % 2 == 0)
                kept.emplace();
            for (int i = 0; i < kFiles; ++i) {
                const fs::path file = Finished(folder, std::to_string(t) + "-" + std::to_string(i));
                int n = 0;
                while (NameWithoutReplacing(file, folder / ("P_" + std::to_string(n) + ".JPG")) ==
                       EEXIST)
                    ++n;
                if (fs::exists(file))
                    ++failures;
            }
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<std::string> contents;
    for (const auto &name : Names(folder))
        contents.insert(ReadFileText(folder / name));
    EXPECT_EQ(Names(folder).size(), size_t(kThreads * kFiles));
    EXPECT_EQ(contents.size(), size_t(kThreads * kFiles));
    // Nothing keeps the folder open once the batches are done: the drive can be ejected.
    std::error_code ec;
    for (const auto &fd : fs::directory_iterator("/proc/self/fd"))
        EXPECT_FALSE(fs::equivalent(fs::read_symlink(fd.path(), ec), folder, ec))
            << fd.path().string();
}

TEST_P(OnEveryDrive, AnEditKeepsWorkingWhereOwnerModesAndAttributesCannotBeKept) {
    VISTAREL_ON_DRIVE(Seam());
    const fs::path folder = DriveSeamFolder();
    WriteFileText(folder / "p.jpg", "old");
    {
        AtomicFileWriter w(folder / "p.jpg");
        w.write("new", 3);
        w.commit();
    }
    EXPECT_EQ(ReadFileText(folder / "p.jpg"), "new");
    EXPECT_EQ(Names(folder), std::set<std::string>{"p.jpg"});
    // A drive without owners refuses to give a file away; nothing is lost by leaving it.
    const int fd = ::open((folder / "p.jpg").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    if (ThisDrive().kind != DriveKind::Ntfs) {
        EXPECT_EQ(GiveOwner(fd, st.st_uid + 1, st.st_gid + 1),
                  ThisDrive().kind == DriveKind::Fat32 || st.st_uid != ::geteuid() ? 0 : EPERM);
    }
    ::close(fd);
}

TEST(DriveOwners, ADriveMountedForAnotherUserIsOneWithoutOwners) {
    TempDir dir;
    VISTAREL_ON_DRIVE((DriveSeam{DriveKind::ExFat, dir.path(), 0, int(::geteuid()) + 1000}));
    const fs::path folder = DriveSeamFolder();
    WriteFileText(folder / "p.jpg", "old");
    const int fd = ::open((folder / "p.jpg").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Every file shows the drive's owner, not its maker: the refusal loses nothing.
    EXPECT_EQ(GiveOwner(fd, ::geteuid(), ::getegid()), 0);
    ::close(fd);
    AtomicFileWriter w(folder / "p.jpg");
    w.write("new", 3);
    EXPECT_NO_THROW(w.commit());
    EXPECT_EQ(ReadFileText(folder / "p.jpg"), "new");
}

TEST(DriveSizes, AFileTooBigForFat32FailsInFrenchAndLeavesNothing) {
    TempDir dir;
    VISTAREL_ON_DRIVE((DriveSeam{DriveKind::Fat32, dir / "card", 1 << 20}));
    const fs::path folder = DriveSeamFolder();
    fs::create_directories(folder);
    const fs::path big = folder.parent_path() / "video.mp4";
    const fs::path small = folder.parent_path() / "photo.jpg";
    WriteFileText(big, std::string((1 << 20) + 4096, 'v'));
    WriteFileText(small, std::string(1000, 'p'));
    int code = 0;
    CopyControl control;
    control.errorCode = &code;
    control.chunkSize = 256 << 10;
    std::string error;
    EXPECT_EQ(CopyFileSafely(big, folder / "video.mp4", {}, &error, control),
              CopyResult::WriteFailed);
    EXPECT_EQ(code, EFBIG);
    EXPECT_NE(SystemErrorText(code).find("trop gros pour ce disque : 4 Go au plus par fichier"),
              std::string::npos);
    EXPECT_FALSE(IsDiskWideError(code));
    EXPECT_EQ(EntryCount(folder), 0u);
    // The next file goes on.
    EXPECT_EQ(CopyFileSafely(small, folder / "photo.jpg", {}, &error, control), CopyResult::Copied);
    EXPECT_EQ(Names(folder), std::set<std::string>{"photo.jpg"});
}
