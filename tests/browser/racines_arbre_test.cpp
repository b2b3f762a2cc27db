/*
 * Checks which mounted volumes may appear as roots of the folder tree, first with made-up devices,
 * types and ready states given to EstVolumeReel, then with what VolumesMontes finds on the machine
 * running the tests.
 */
#include "browser/thumbnails/racines_arbre.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStorageInfo>

using namespace vistarel::browser;

TEST(RacinesArbre, OnlyDeviceBackedReadyVolumesAreShown) {
    struct Cas {
        const char *peripherique;
        const char *type;
        bool pret;
        bool attendu;
    };
    // The loop device is ready and under /dev yet refused, so the device path alone does not
    // decide.
    for (const Cas &c :
         {Cas{"/dev/sda1", "ext4", true, true}, Cas{"/dev/sdb1", "vfat", true, true},
          Cas{"/dev/sr0", "iso9660", true, true}, Cas{"/dev/sdc1", "exfat", false, false},
          Cas{"/dev/loop3", "squashfs", true, false}, Cas{"tmpfs", "tmpfs", true, false},
          Cas{"proc", "proc", true, false}, Cas{"overlay", "overlay", true, false},
          Cas{"sysfs", "sysfs", true, false}})
        EXPECT_EQ(
            EstVolumeReel(QString::fromUtf8(c.peripherique), QString::fromUtf8(c.type), c.pret),
            c.attendu)
            << c.peripherique << " " << c.type;
}

TEST(RacinesArbre, PseudoFileSystemsOfThisMachineAreLeftOut) {
    // The volumes differ between machines, so no count is expected and an empty list passes.
    for (const RacineArbre &r : VolumesMontes()) {
        EXPECT_TRUE(QFileInfo(r.chemin).isDir()) << r.chemin.toStdString();
        for (const char *pseudo : {"/proc", "/sys", "/dev", "/run"})
            EXPECT_NE(r.chemin, QString::fromUtf8(pseudo));
    }
}
