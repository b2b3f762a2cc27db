// Tells when a USB device comes or goes and when the mount table changes (a camera or card
// reader is mounted only after its USB arrival), so the folder tree can be refreshed.
// Signals come on the thread that created the watcher. A watcher whose kernel sources cannot
// be opened stays silent; it never fails the program.
#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace vistarel::platform {

class UsbWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void usbArrival();
    void usbRemove();
    void mountsChanged();
};

// libudev monitor of USB devices (whole devices, not their interfaces or ports) and the
// kernel's mount table, both on socket notifiers.
class UdevUsbWatch final : public UsbWatch {
    Q_OBJECT
public:
    explicit UdevUsbWatch(QObject *parent = nullptr,
                          const QString &mountTable = QStringLiteral("/proc/self/mounts"),
                          const char *netlinkSource = "udev");
    ~UdevUsbWatch() override;

    bool udevActive() const { return monitor_ != nullptr; }
    bool mountsActive() const { return mountFd_ >= 0; }

private:
    void readUdev();

    struct udev *udev_ = nullptr;
    struct udev_monitor *monitor_ = nullptr;
    QSocketNotifier *udevNotifier_ = nullptr;
    int mountFd_ = -1;
    QSocketNotifier *mountNotifier_ = nullptr;
};

// For tests: events on demand.
class FakeUsbWatch final : public UsbWatch {
public:
    using UsbWatch::UsbWatch;
    void arrive() { emit usbArrival(); }
    void remove() { emit usbRemove(); }
    void mount() { emit mountsChanged(); }
};

} // namespace vistarel::platform
