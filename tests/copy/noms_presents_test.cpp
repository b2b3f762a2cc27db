// What a copy may skip asking the drive: a name is certainly absent only when its folder, as
// last read, holds no name a drive could take for it.
#include "copy/noms_presents.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using vistarel::copie::TNomsPresents;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

TEST(NomsPresents, UnNomEstDitAbsentSeulementQuandAucunNomDuDossierNePeutEtreLui) {
    TempDir dir;
    WriteFileText(dir / "IMG_0001.JPG", "1");
    WriteFileText(dir / "\xc3\x89t\xc3\xa9.jpg", "nfc"); // "Été.jpg", composed accents
    fs::create_directories(dir / "Sous-dossier");
    const QString d = QString::fromStdString(dir.path().string()) + QLatin1Char('/');
    TNomsPresents presents;
    const struct {
        QString nom;
        bool peutExister;
    } cas[] = {
        {QStringLiteral("IMG_0001.JPG"), true},
        {QStringLiteral("img_0001.jpg"), true},
        {QStringLiteral("\u00c9T\u00c9.JPG"), true},
        {QStringLiteral("E\u0301te\u0301.jpg"), true}, // the same name, decomposed accents
        {QStringLiteral("sous-dossier"), true},        // a folder takes the name too
        {QStringLiteral("IMG_00~1.JPG"), true},        // FAT's short alias of a long name
        {QStringLiteral("img_0001.jpg. "), true},      // FAT sets trailing dots and spaces aside
        {QStringLiteral("IMG_0002.JPG"), false},
        {QStringLiteral("Ete.jpg"), false},
    };
    for (const auto &c : cas)
        EXPECT_EQ(presents.PeutExister(d + c.nom), c.peutExister) << c.nom.toStdString();

    // Read once: a file made since is seen only once the folders are forgotten.
    WriteFileText(dir / "IMG_0002.JPG", "2");
    EXPECT_FALSE(presents.PeutExister(d + QStringLiteral("img_0002.jpg")));
    presents.Oublier();
    EXPECT_TRUE(presents.PeutExister(d + QStringLiteral("img_0002.jpg")));

    // A folder that cannot be read says nothing: every name is asked of the drive.
    EXPECT_TRUE(presents.PeutExister(d + QStringLiteral("absent/IMG_0003.JPG")));
}
