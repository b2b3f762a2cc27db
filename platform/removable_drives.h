// The removable drives a user can eject, where the Windows program listed the drive letters
// of removable type: the mounted volumes whose disk the kernel marks as removable (a card
// reader, a USB stick) or that hangs on a USB bus (a USB hard disk). One entry per disk, with
// every mount point of its partitions, so ejecting it unmounts them all.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vistarel::platform {

struct MountEntry {
    QString device;     // "/dev/sdb1"
    QString mountPoint; // "/media/moi/CARTE"
};

struct RemovableDrive {
    QString disk;            // the whole disk's device, "/dev/sdb"
    QStringList devices;     // its mounted block devices, in mount-point order
    QStringList mountPoints; // sorted
    // What the menu shows: the mount points joined with " + ".
    QString caption() const { return mountPoints.join(QStringLiteral(" + ")); }
};

// The removable drives among the mounts, sorted by caption; `sysBlock` is the kernel's
// "/sys/class/block" (a test gives a folder of its own).
QList<RemovableDrive> RemovableDrives(const QList<MountEntry> &mounts, const QString &sysBlock);

// The same for the mounts of this machine now.
QList<RemovableDrive> RemovableDrives();

} // namespace vistarel::platform
