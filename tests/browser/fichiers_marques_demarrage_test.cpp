#include "browser/marking/fichiers_marques_demarrage.h"
#include "tests/support/test_support.h"

#include <filesystem>

using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

namespace {

QString Q(const std::filesystem::path &p) {
    return QString::fromStdString(p.string());
}

constexpr std::chrono::milliseconds kDelai{3000};

TEST(FichiersMarquesDemarrage, OnlyFilesMissingFromAnAnsweringFolderAreDropped) {
    TempDir dossier;
    WriteFileText(dossier / "a.jpg", "x");
    WriteFileText(dossier / "B.JPG", "x");
    std::filesystem::create_directory(dossier / "sous");
    const QStringList liste = {
        Q(dossier / "a.jpg"),
        Q(dossier / "absent.jpg"), // folder answers, file gone: dropped
        Q(dossier / "b.jpg"),      // names differ by case only: gone on Linux
        Q(dossier / "B.JPG"),
        Q(dossier / "sous" / "x.jpg"), // folder there, file gone: dropped
        QStringLiteral("/nonexistent-vistarel-drive/DCIM/1.jpg"), // drive not there: kept
        QStringLiteral("relatif/2.jpg"),                          // not a full path: kept as it is
        Q(dossier / "a.jpg"), // a repeated entry stays as it was
    };
    EXPECT_EQ(FichiersMarquesConserves(liste, kDelai),
              QStringList({liste[0], liste[3], liste[5], liste[6], liste[7]}));
    EXPECT_TRUE(FichiersMarquesConserves({}, kDelai).isEmpty());
}

TEST(FichiersMarquesDemarrage, FolderReachability) {
    TempDir dossier;
    WriteFileText(dossier / "f.txt", "x");
    EXPECT_TRUE(DossierAccessible(Q(dossier.path()), kDelai));
    EXPECT_FALSE(DossierAccessible(Q(dossier / "f.txt"), kDelai));
    EXPECT_FALSE(DossierAccessible(Q(dossier / "absent"), kDelai));
    EXPECT_FALSE(DossierAccessible(QString(), kDelai));
    EXPECT_FALSE(DossierAccessible(QStringLiteral("relatif"), kDelai));
}

} // namespace
