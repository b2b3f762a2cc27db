/*
 * Checks how a folder becomes the sorted list of files to show, and how typed or named paths are
 * handled before that. ListerFichiersAAfficher runs against real temporary folders, so the
 * extension filter and the order are tested on true directory entries. The path helpers work on
 * plain strings, while DossierSpecial is tried with the standard folders redirected into a test
 * home.
 */
#include "browser/thumbnails/liste_dossier.h"

#include "tests/browser/chemins_qt.h"
#include "tests/browser/dossiers_speciaux_test.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QStandardPaths>

using namespace vistarel::browser;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

// Extensions match in either case, but need a dot: "JPG" alone is left out. "e.jpeg" is out
// because JPEG is not in the list given, and the hidden ".cache.jpg" is in.
TEST(ListeDossier, ListsMatchingFilesInCaseInsensitiveOrder) {
    TempDir dir;
    for (const char *nom : {"b.JPG", "A.jpg", "a.jpg", "c.Mov", "notes", "JPG", ".cache.jpg",
                            "d.txt", "e.jpeg", "f.Tiff"})
        WriteFileText(dir / nom, "x");
    // A folder named like a photo is neither listed nor entered.
    std::filesystem::create_directory(dir / "sous.jpg");
    WriteFileText(dir / "sous.jpg" / "g.jpg", "x");

    // An empty line and blanks in the preference lists must not let extension-less files in.
    const auto liste = ListerFichiersAAfficher(Q(dir.path()), {"JPG", "", " MOV ", "tiff"});
    ASSERT_TRUE(liste.has_value());
    QStringList noms;
    for (const QString &f : *liste) {
        EXPECT_TRUE(f.startsWith(Q(dir.path()) + "/")) << f.toStdString();
        noms.append(f.section('/', -1));
    }
    // Names equal but for case still need a fixed order: "A.jpg" comes before "a.jpg".
    EXPECT_EQ(noms, QStringList({".cache.jpg", "A.jpg", "a.jpg", "b.JPG", "c.Mov", "f.Tiff"}));
}

// No value means the folder could not be listed; an empty list means it was read and nothing
// matched. Callers must keep the two apart.
TEST(ListeDossier, UnreadableFolderGivesNothing) {
    TempDir dir;
    EXPECT_FALSE(ListerFichiersAAfficher(Q(dir / "absent"), {"JPG"}).has_value());
    WriteFileText(dir / "fichier.jpg", "x");
    EXPECT_FALSE(ListerFichiersAAfficher(Q(dir / "fichier.jpg"), {"JPG"}).has_value());
    EXPECT_TRUE(ListerFichiersAAfficher(Q(dir.path()), {"PNG"})->isEmpty());
}

TEST(ListeDossier, PathsAreTakenAsTheyAre) {
    EXPECT_TRUE(EstCheminFichiers("/home/u/photos/"));
    EXPECT_TRUE(EstCheminFichiers("/media/usb/DCIM"));
    EXPECT_FALSE(EstCheminFichiers("Documents/"));
    EXPECT_FALSE(EstCheminFichiers(""));
    // Blanks, line ends and control characters go from both ends.
    EXPECT_EQ(NettoyerChemin(QString::fromUtf8(" \t/home/u/été.jpg\r\n\x01")),
              QString::fromUtf8("/home/u/été.jpg"));
    EXPECT_EQ(NettoyerChemin("c:/photos/a.jpg"), "c:/photos/a.jpg");
    const QStringList fichiers{"/p/IMG.JPG", "/p/img.jpg"};
    // The comparison is case-sensitive, so the second entry is found at 1 and a third spelling
    // gives -1.
    EXPECT_EQ(IndexFichier(fichiers, "/p/img.jpg"), 1);
    EXPECT_EQ(IndexFichier(fichiers, "/p/Img.jpg"), -1);
}

TEST(ListeDossier, SpecialFolders) {
    DossiersSpeciauxDeTest env;
    const QString images = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Stops the test before it creates folders outside the test home.
    ASSERT_TRUE(images.startsWith(Q(env.home().path()))) << images.toStdString();
    ASSERT_TRUE(QDir().mkpath(images + "/Camera Roll"));
    ASSERT_TRUE(QDir().mkpath(documents));

    EXPECT_EQ(DossierSpecial("Images/"), images + "/");
    EXPECT_EQ(DossierSpecial("Pellicule"), images + "/Camera Roll/");
    EXPECT_EQ(DossierSpecial("Documents/"), documents + "/");
    // The saved-pictures subfolder does not exist: nothing, so the page stays.
    EXPECT_EQ(DossierSpecial(QString::fromUtf8("Images enregistrées/")), QString());
    EXPECT_EQ(DossierSpecial("images/"), QString());
    EXPECT_EQ(DossierSpecial("Autre"), QString());
}
