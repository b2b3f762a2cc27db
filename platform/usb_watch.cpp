/*
 * Turns two kernel sources into the three signals of UsbWatch. The constructor opens a udev
 * monitor and the mount table and puts a socket notifier on each; the event loop then calls
 * readUdev or the mount handler. The two sources are independent, so one still works when the
 * other could not be opened.
 */
#include "platform/usb_watch.h"

#include <QSocketNotifier>

#include <cstring>
#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

namespace vistarel::platform {

UdevUsbWatch::UdevUsbWatch(QObject *parent, const QString &mountTable, const char *netlinkSource)
    : UsbWatch(parent) {
    udev_ = udev_new();
    if (udev_)
        monitor_ = udev_monitor_new_from_netlink(udev_, netlinkSource);
    // The filter is set before receiving starts, so no event of another kind gets queued. On
    // failure the monitor is dropped and set to null, which is what udevActive reports.
    if (monitor_ &&
        (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
         udev_monitor_enable_receiving(monitor_) < 0)) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
    if (monitor_) {
        udevNotifier_ =
            new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
        connect(udevNotifier_, &QSocketNotifier::activated, this, &UdevUsbWatch::readUdev);
    }

    // The mount table signals a change as an exceptional condition on its descriptor.
    mountFd_ = ::open(mountTable.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (mountFd_ >= 0) {
        mountNotifier_ = new QSocketNotifier(mountFd_, QSocketNotifier::Exception, this);
        connect(mountNotifier_, &QSocketNotifier::activated, this, [this] {
            // Reading from the start acknowledges the change for the next one.
            char buffer[4096];
            ::lseek(mountFd_, 0, SEEK_SET);
            while (::read(mountFd_, buffer, sizeof buffer) > 0) {
            }
            emit mountsChanged();
        });
    }
}

UdevUsbWatch::~UdevUsbWatch() {
    // The notifiers go before the descriptors they watch are closed; the udev descriptor belongs
    // to the monitor.
    delete udevNotifier_;
    delete mountNotifier_;
    if (mountFd_ >= 0)
        ::close(mountFd_);
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

void UdevUsbWatch::readUdev() {
    struct udev_device *device = udev_monitor_receive_device(monitor_);
    if (!device)
        return;
    // The action text belongs to the device, so it is compared before the device is released.
    // Actions other than "add" and "remove" emit nothing.
    const char *action = udev_device_get_action(device);
    const bool arrival = action && std::strcmp(action, "add") == 0;
    const bool removal = action && std::strcmp(action, "remove") == 0;
    udev_device_unref(device);
    if (arrival)
        emit usbArrival();
    else if (removal)
        emit usbRemove();
}

} // namespace vistarel::platform
