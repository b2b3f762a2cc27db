#include "platform/removable_drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStorageInfo>

#include <algorithm>

namespace vistarel::platform {

namespace {

QString LireLigne(const QString &fichier) {
    QFile f(fichier);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readLine()).trimmed();
}

// The disk a block device belongs to: the device itself for a whole disk, the folder above a
// partition's (sysfs keeps a partition inside its disk's folder).
struct DisqueSys {
    QString nom;    // "sdb"
    QString chemin; // the disk's resolved sysfs folder
};

DisqueSys DisqueDe(const QString &sysBlock, const QString &peripherique) {
    // "/dev/disk/by-label/CARTE" and the like are links to the kernel's name.
    const QString reel = QFileInfo(peripherique).canonicalFilePath();
    const QString nom = QFileInfo(reel.isEmpty() ? peripherique : reel).fileName();
    const QString lien = QDir(sysBlock).filePath(nom);
    QString dossier = QFileInfo(lien).canonicalFilePath();
    if (dossier.isEmpty())
        return {};
    if (QFileInfo::exists(QDir(dossier).filePath(QStringLiteral("partition"))))
        dossier = QFileInfo(dossier).absolutePath();
    return {QFileInfo(dossier).fileName(), dossier};
}

bool EstAmovible(const DisqueSys &disque) {
    if (LireLigne(QDir(disque.chemin).filePath(QStringLiteral("removable"))) == QLatin1String("1"))
        return true;
    // USB hard disks say they are fixed; their place on a USB bus says otherwise.
    return disque.chemin.contains(QLatin1String("/usb"));
}

} // namespace

QList<RemovableDrive> RemovableDrives(const QList<MountEntry> &mounts, const QString &sysBlock) {
    QMap<QString, RemovableDrive> parDisque;
    for (const MountEntry &m : mounts) {
        if (!m.device.startsWith(QLatin1String("/dev/")) || m.mountPoint.isEmpty())
            continue;
        const DisqueSys disque = DisqueDe(sysBlock, m.device);
        if (disque.nom.isEmpty() || !EstAmovible(disque))
            continue;
        RemovableDrive &d = parDisque[disque.nom];
        d.disk = QStringLiteral("/dev/") + disque.nom;
        if (!d.mountPoints.contains(m.mountPoint)) {
            d.mountPoints << m.mountPoint;
            d.devices << m.device;
        }
    }
    QList<RemovableDrive> disques;
    for (RemovableDrive d : parDisque) {
        // Mount points and their devices sorted together.
        QList<std::pair<QString, QString>> paires;
        for (int i = 0; i < d.mountPoints.size(); ++i)
            paires.append({d.mountPoints.at(i), d.devices.at(i)});
        std::sort(paires.begin(), paires.end());
        d.mountPoints.clear();
        d.devices.clear();
        for (const auto &[point, peripherique] : paires) {
            d.mountPoints << point;
            d.devices << peripherique;
        }
        disques.append(d);
    }
    std::sort(disques.begin(), disques.end(), [](const RemovableDrive &a, const RemovableDrive &b) {
        return a.caption() < b.caption();
    });
    return disques;
}

QList<RemovableDrive> RemovableDrives() {
    QList<MountEntry> montages;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
        if (v.isValid())
            montages.append({QString::fromLocal8Bit(v.device()), QDir::cleanPath(v.rootPath())});
    return RemovableDrives(montages, QStringLiteral("/sys/class/block"));
}

} // namespace vistarel::platform
