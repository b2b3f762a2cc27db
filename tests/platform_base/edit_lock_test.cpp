// One edit of a file at a time, even across the rename that gives it a new version; and a new
// output is never written through a symbolic link that holds its name.
#include "platform/base/atomic_file.h"
#include "platform/base/edit_lock.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

using namespace vistarel;
using vistarel::test::BytesOf;
using vistarel::test::EntryCount;
using vistarel::test::ReadFileText;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

namespace {

// A read-modify-write of the file's text under the lock, as every in-place writer does it.
void Ajouter(const fs::path &fichier, const std::string &texte) {
    const files::EditLock verrou(fichier);
    const std::string avant = ReadFileText(fichier);
    // Long enough for the other edits to be waiting on the lock meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    files::AtomicFileWriter nouveau(fichier);
    nouveau.write(BytesOf(avant + texte));
    nouveau.commit();
}

} // namespace

TEST(EditLock, EditsOfOneFileLandOneAfterTheOtherAcrossItsRenames) {
    TempDir dir;
    fs::create_directories(dir / "vrai");
    WriteFileText(dir / "vrai" / "p.txt", "");
    fs::create_symlink("vrai/p.txt", dir / "lien.txt");
    // Through the link and by its own name: one file, one lock.
    std::vector<std::thread> editions;
    for (int t = 0; t < 4; ++t)
        editions.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
                Ajouter(t % 2 ? dir / "lien.txt" : dir / "vrai" / "p.txt", std::to_string(t));
        });
    for (auto &e : editions)
        e.join();
    const std::string texte = ReadFileText(dir / "vrai" / "p.txt");
    EXPECT_EQ(texte.size(), 40u) << texte;
    for (char c : {'0', '1', '2', '3'})
        EXPECT_EQ(std::count(texte.begin(), texte.end(), c), 10) << texte;
    EXPECT_TRUE(fs::is_symlink(dir / "lien.txt"));
    EXPECT_EQ(EntryCount(dir / "vrai"), 1u);
}

TEST(EditLock, ASecondLockOfTheSameThreadIsFreeAndABusyFileIsToldWithoutWaiting) {
    TempDir dir;
    WriteFileText(dir / "p.txt", "x");
    const files::EditLock premier(dir / "p.txt");
    ASSERT_TRUE(premier.locked());
    // A save inside an edit: no wait for itself.
    const files::EditLock interieur(dir / "p.txt");
    EXPECT_TRUE(interieur.locked());
    std::atomic<bool> occupe{false};
    std::thread autre([&] {
        const files::EditLock essai(dir / "p.txt", false);
        occupe = essai.busy() && !essai.locked();
    });
    autre.join();
    EXPECT_TRUE(occupe);
    // A missing file is not locked, and is no reason to wait.
    const files::EditLock absent(dir / "absent.txt");
    EXPECT_FALSE(absent.locked());
}

TEST(AtomicFile, ANewOutputReplacesALinkUnderItsNameAndNeverWritesThroughIt) {
    TempDir dir;
    fs::create_directories(dir / "ailleurs");
    fs::create_directories(dir / "sorties");
    WriteFileText(dir / "ailleurs" / "photo.jpg", "la photo de l'utilisateur");
    fs::create_symlink("../ailleurs/photo.jpg", dir / "sorties" / "a.jpg");
    fs::create_symlink("../ailleurs/photo.jpg", dir / "sorties" / "b.jpg");

    // Replacing: the link itself gives way to the new file.
    auto a = files::AtomicFileWriter::ForOutput(dir / "sorties" / "a.jpg");
    a.write(BytesOf("nouvelle"));
    a.commit();
    EXPECT_FALSE(fs::is_symlink(dir / "sorties" / "a.jpg"));
    EXPECT_EQ(ReadFileText(dir / "sorties" / "a.jpg"), "nouvelle");
    // Never over a file: the link's name is taken like any other.
    auto b = files::AtomicFileWriter::ForOutput(dir / "sorties" / "b.jpg");
    b.write(BytesOf("nouvelle"));
    EXPECT_FALSE(b.commitAsNew(dir / "sorties" / "b.jpg"));
    EXPECT_TRUE(b.commitAsNew(dir / "sorties" / "b_01.jpg"));
    EXPECT_TRUE(fs::is_symlink(dir / "sorties" / "b.jpg"));

    EXPECT_EQ(ReadFileText(dir / "ailleurs" / "photo.jpg"), "la photo de l'utilisateur");
    EXPECT_EQ(EntryCount(dir / "ailleurs"), 1u);
    EXPECT_EQ(EntryCount(dir / "sorties"), 3u);
}
