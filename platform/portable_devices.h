// Phones and cameras plugged in by USB, as their folders and files: list the devices, open one,
// enumerate a folder's children, read an object's properties and its data (or the preview the
// device offers) in blocks, with progress and a cancel check.
//
// A manager and the sessions it opens are used from one thread only, the thread that called
// open(); nothing here is shared between threads. The cancel check is the one thing another
// thread may drive, through an atomic the caller owns. Nothing here ever writes to a device.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vistarel::platform {

struct PortableDeviceInfo {
    QString name; // what the user sees
    QString port; // where it is plugged: "usb:001,007", "disk:/path"...
    QString model;
    // Asked for by the caller by its port (a folder opened as a camera), not found by the
    // device search.
    bool requested = false;
};

struct PortableObject {
    QString id;       // the object's full path on the device: "/store_00010001/DCIM/a.jpg"
    QString parentId; // the folder that holds it
    QString originalFileName;
    QString name; // the device's own name for it (a storage's description, else the file name)
    bool folder = false;
    std::optional<std::int64_t> size;     // bytes, when the device tells
    std::optional<std::int64_t> modified; // seconds since the epoch, when the device tells
};

// Which data of an object to read.
enum class ObjectData {
    Normal,  // the file itself
    Preview, // the small picture the device keeps for it (EXIF thumbnail...), when it offers one
};

struct TransferResult {
    enum class Status { Ok, Cancelled, Failed };
    Status status = Status::Failed;
    std::int64_t bytes = 0; // bytes delivered
    QString error;          // French, when Failed
    bool ok() const { return status == Status::Ok; }
};

// Told the bytes of the object read so far and its size (0 when unknown).
using TransferProgress = std::function<void(std::int64_t done, std::int64_t total)>;
// Asked between blocks and whenever the device allows; true stops the operation.
using CancelCheck = std::function<bool()>;

// An open device. Closed when destroyed.
class PortableDeviceSession {
public:
    virtual ~PortableDeviceSession() = default;

    // The identifier of the object that holds all the others.
    virtual QString rootId() const = 0;

    // The direct children of a folder in the device's order, each given to `each` as it is read;
    // `each` returns false to stop. False with the reason (French) when the folder cannot be
    // read or the operation was cancelled (the reason is then empty).
    virtual bool enumerateChildren(const QString &parentId,
                                   const std::function<bool(const PortableObject &)> &each,
                                   const CancelCheck &cancel, QString *error) = 0;

    // One object found by its identifier; nothing (and the reason) when there is none.
    virtual std::optional<PortableObject> properties(const QString &id, QString *error) = 0;

    // The object's data written at the current position of `fd`, which stays open and is
    // the caller's. On failure or cancel some bytes may have been written already.
    virtual TransferResult read(const PortableObject &object, ObjectData data, int fd,
                                const TransferProgress &progress, const CancelCheck &cancel) = 0;

    // The object's data in memory; fails without reading when the device says it is larger
    // than `limit` bytes, or when it turns out larger.
    virtual TransferResult readToMemory(const PortableObject &object, ObjectData data,
                                        QByteArray *out, std::int64_t limit,
                                        const CancelCheck &cancel) = 0;
};

class PortableDevices {
public:
    virtual ~PortableDevices() = default;

    // What is plugged in now, found afresh at each call.
    virtual QList<PortableDeviceInfo> listDevices(QString *error) = 0;

    // Opens a device of the last list (or a requested one); nothing (and the reason, French)
    // when it cannot be opened.
    virtual std::unique_ptr<PortableDeviceSession> open(const PortableDeviceInfo &device,
                                                        QString *error) = 0;
};

// Devices plugged in by USB are the phones and cameras the user means; a card or a camera
// mounted as a disk is a drive of the folder tree instead, and network cameras are not looked
// for. Devices asked for by their port are kept whatever their port.
bool IsWantedPortableDevice(const PortableDeviceInfo &device);

} // namespace vistarel::platform

Q_DECLARE_METATYPE(vistarel::platform::PortableDeviceInfo)
Q_DECLARE_METATYPE(vistarel::platform::PortableObject)
