/*
 * Checks that the room a copy needs is added up per disk, not per folder, and compared with what
 * that disk has free. The first test passes its own probe, so roots and free sizes are fixed; the
 * others let InfosDisque and EspaceParDisque ask a real temporary folder or a simulated drive.
 */
#include "copy/espace_disque.h"

#include "tests/support/drive_seam.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace vistarel::copie;

namespace {

TEST(EspaceDisque, CompteCeQueChaqueDisqueRecoitVraiment) {
    // The destination and the first backup share a disk; the second backup has its own.
    auto infos = [](const QString &d) {
        TInfosDisque i;
        i.Valide = !d.startsWith(QStringLiteral("/absent"));
        i.Racine = d.startsWith(QStringLiteral("/media/usb")) ? QStringLiteral("/media/usb")
                                                              : QStringLiteral("/");
        i.Libre = i.Racine == QStringLiteral("/") ? 1500 : 900;
        return i;
    };
    const auto r =
        EspaceParDisque({QStringLiteral("/home/u/Photos"), QStringLiteral("/home/u/Sauve"),
                         QStringLiteral("/media/usb/Sauve")},
                        1000, infos);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].RacineDisque, QStringLiteral("/"));
    EXPECT_EQ(r[0].Dossiers,
              (QStringList{QStringLiteral("/home/u/Photos"), QStringLiteral("/home/u/Sauve")}));
    // Two folders on "/" at 1000 each need 2000, more than the 1500 free.
    EXPECT_EQ(r[0].Necessaire, 2000);
    EXPECT_FALSE(r[0].Suffisant());
    EXPECT_EQ(r[1].Necessaire, 1000);
    EXPECT_FALSE(r[1].Suffisant());
    // Needing 900 with exactly 900 free still counts as enough.
    const auto petit = EspaceParDisque({QStringLiteral("/media/usb/x")}, 900, infos);
    EXPECT_TRUE(petit[0].Suffisant());
}

TEST(EspaceDisque, LeDisqueReelDUnDossierTemporaire) {
    vistarel::test::TempDir d;
    const TInfosDisque i = InfosDisque(QString::fromStdString(d.path().string()));
    EXPECT_TRUE(i.Valide);
    EXPECT_GT(i.Libre, 0);
    // A folder still to be made (zip mode creates it) is weighed on its parent's disk.
    const TInfosDisque aFaire =
        InfosDisque(QString::fromStdString((d.path() / "a" / "faire").string()));
    // Neither "a" nor "faire" exists, so the search has to climb two levels to reach a real
    // folder.
    EXPECT_TRUE(aFaire.Valide);
    EXPECT_EQ(aFaire.Racine, i.Racine);
    // 2^62 counted twice is 2^63, one more than a signed 64-bit integer holds; a sum that wrapped
    // to a negative number would pass for sufficient.
    const auto r = EspaceParDisque(
        {QString::fromStdString(d.path().string()), QString::fromStdString(d.path().string())},
        std::int64_t(1) << 62);
    ASSERT_EQ(r.size(), 1);
    EXPECT_FALSE(r[0].Suffisant());
}

TEST(EspaceDisque, UnDisqueQuiNeDitPasSaTailleNEstPasDitPlein) {
    vistarel::test::TempDir d;
    // FAT through fusefat answers 0 blocks, 0 free: the copy is not stopped on that.
    VISTAREL_ON_DRIVE((vistarel::test::DriveSeam{vistarel::test::DriveKind::Fat32, d.path()}));
    const QString carte = QString::fromStdString(vistarel::test::DriveSeamFolder().string());
    const TInfosDisque i = InfosDisque(carte);
    EXPECT_TRUE(i.Valide);
    const auto r = EspaceParDisque({carte}, std::int64_t(1) << 40);
    ASSERT_EQ(r.size(), 1);
    // A need of 2^40 against 0 free is accepted, because the size is unknown.
    EXPECT_TRUE(r[0].Suffisant());
}

} // namespace
