// The folder tree's model: the folders of a folder whatever their case, hidden ones left
// out, links to folders kept, a name that is not UTF-8 shown with replacement characters and
// given back with its bytes; a folder reached before its parent was listed, and a folder
// watched for changes.
#include "browser/thumbnails/modele_dossiers.h"
#include "platform/file_names.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>
#include <QTest>

#include <filesystem>

using vistarel::browser::TModeleDossiers;
using vistarel::platform::PathBytes;
using vistarel::platform::PathFromNative;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

namespace {

QStringList Lignes(const TModeleDossiers &m, const QModelIndex &parent) {
    QStringList lignes;
    for (int i = 0; i < m.rowCount(parent); ++i)
        lignes << m.index(i, 0, parent).data().toString();
    return lignes;
}

bool Lister(TModeleDossiers &m, const QModelIndex &parent) {
    QSignalSpy liste(&m, &TModeleDossiers::directoryLoaded);
    m.fetchMore(parent);
    return liste.wait(10000);
}

} // namespace

TEST(ModeleDossiers, ListsFoldersWhateverTheirCaseWithTheirOwnBytes) {
    TempDir dir;
    for (const char *nom : {"Cerisier", "b", ".cache", "d\xe9j\xe0", "A"})
        fs::create_directory(dir.path() / nom);
    WriteFileText(dir.path() / "fichier.jpg", "x");
    fs::create_directory_symlink(dir.path() / "b", dir.path() / "lien");
    TModeleDossiers m;
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.filePath(m.index(0, 0)), QStringLiteral("/"));
    const QModelIndex parent = m.index(PathFromNative(dir.path()));
    ASSERT_TRUE(parent.isValid());
    EXPECT_EQ(m.filePath(parent), PathFromNative(dir.path()));
    EXPECT_TRUE(m.hasChildren(parent));
    EXPECT_TRUE(m.canFetchMore(parent));
    ASSERT_TRUE(Lister(m, parent));
    EXPECT_FALSE(m.canFetchMore(parent));
    EXPECT_EQ(Lignes(m, parent),
              QStringList({"A", "b", "Cerisier", QStringLiteral("d\uFFFDj\uFFFD"), "lien"}));
    const QModelIndex latin1 = m.index(3, 0, parent);
    EXPECT_EQ(PathBytes(m.filePath(latin1)).toStdString(), (dir.path() / "d\xe9j\xe0").native());
    EXPECT_EQ(m.parent(latin1), parent);
    EXPECT_EQ(m.index(m.filePath(latin1)), latin1);
    // An empty folder, once listed, has no children.
    ASSERT_TRUE(Lister(m, latin1));
    EXPECT_FALSE(m.hasChildren(latin1));
    EXPECT_FALSE(m.index(PathFromNative(dir.path() / "absent")).isValid());
}

TEST(ModeleDossiers, AFolderReachedFirstKeepsItsRowWhenItsParentIsListed) {
    TempDir dir;
    fs::create_directories(dir.path() / "m" / ".cache" / "profond");
    fs::create_directories(dir.path() / "m" / "z");
    TModeleDossiers m;
    const QModelIndex profond = m.index(PathFromNative(dir.path() / "m" / ".cache" / "profond"));
    ASSERT_TRUE(profond.isValid());
    const QModelIndex parent = m.index(PathFromNative(dir.path() / "m"));
    EXPECT_EQ(Lignes(m, parent), QStringList{".cache"});
    ASSERT_TRUE(Lister(m, parent));
    // The hidden folder asked for stays; the listing brings the other one, once.
    EXPECT_EQ(Lignes(m, parent), QStringList({".cache", "z"}));
    EXPECT_EQ(m.filePath(m.index(PathFromNative(dir.path() / "m" / ".cache" / "profond"))),
              PathFromNative(dir.path() / "m" / ".cache" / "profond"));
}

TEST(ModeleDossiers, AWatchedFolderFollowsTheDisk) {
    TempDir dir;
    fs::create_directory(dir.path() / "vieux");
    TModeleDossiers m;
    EXPECT_TRUE(m.testOption(QFileSystemModel::DontWatchForChanges));
    m.setOption(QFileSystemModel::DontWatchForChanges, false);
    EXPECT_FALSE(m.testOption(QFileSystemModel::DontWatchForChanges));
    const QModelIndex parent = m.index(PathFromNative(dir.path()));
    ASSERT_TRUE(Lister(m, parent));
    fs::create_directory(dir.path() / "neuf");
    fs::remove(dir.path() / "vieux");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Lignes(m, parent) == QStringList{"neuf"}; }, 10000))
        << Lignes(m, parent).join(' ').toStdString();
}
