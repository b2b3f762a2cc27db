// Phones held in memory, for the tests and the benchmarks: folders and files with their data,
// previews, dates and sizes, a device that cannot be opened, a read that fails part-way, and
// hooks that slow a listing or a read down or stop it at a chosen point. Every call records
// the thread it ran on, so a test can tell that no device work happened on the GUI thread.
#pragma once

#include "platform/portable_devices.h"

#include <QList>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <memory>

class QThread;

namespace vistarel::platform {

class FakePortableDevices final : public PortableDevices {
public:
    struct Object {
        PortableObject properties;
        QByteArray data;
        QByteArray preview;          // empty: the device offers none
        std::int64_t failAfter = -1; // reading fails once this many bytes are delivered
    };

    struct Device {
        PortableDeviceInfo info;
        QString openError; // not empty: the device refuses to open with this reason
        QList<Object> objects;

        // A folder or a file under `parentId` ("/" is the root). The identifier is the parent's
        // path and the name, or a made-up one when the name cannot be part of a path.
        Object &addFolder(const QString &parentId, const QString &name);
        Object &addFile(const QString &parentId, const QString &name, const QByteArray &data,
                        std::optional<std::int64_t> modified = std::nullopt);
        const Object *find(const QString &id) const;
    };

    // Shared by the test and the devices it hands out.
    struct State {
        QList<Device> devices;
        QString listError; // told by listDevices() beside the devices
        std::int64_t blockSize = 64 * 1024;
        // Called on the device thread before each child of a listing, and before each block
        // of a read with the bytes delivered so far.
        std::function<void(const PortableObject &)> beforeChild;
        std::function<void(const QString &id, std::int64_t offset)> beforeBlock;

        std::atomic<int> openSessions{0};
        std::atomic<int> sessionsOpened{0};
        void recordThread();
        QSet<QThread *> threads() const;

    private:
        mutable QMutex mutex_;
        QSet<QThread *> threads_;
    };

    explicit FakePortableDevices(std::shared_ptr<State> state) : state_(std::move(state)) {}

    QList<PortableDeviceInfo> listDevices(QString *error) override;
    std::unique_ptr<PortableDeviceSession> open(const PortableDeviceInfo &device,
                                                QString *error) override;

private:
    std::shared_ptr<State> state_;
};

} // namespace vistarel::platform
