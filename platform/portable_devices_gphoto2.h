// Phones and cameras through libgphoto2: PTP cameras and MTP phones found on USB by its
// autodetection, and folders opened on request as a camera by its "Directory Browse" driver
// (port "disk:/folder"), which is how the whole path is exercised without a phone.
//
// Each session has a camera object and a context of its own; both stay on the thread that
// opened the session.
#pragma once

#include "platform/portable_devices.h"

#include <QStringList>

typedef struct _GPContext GPContext;
typedef struct _CameraAbilitiesList CameraAbilitiesList;

namespace vistarel::platform {

class GPhoto2Devices final : public PortableDevices {
public:
    // The model of libgphoto2's driver that shows a folder as a camera.
    static constexpr const char *kDirectoryBrowseModel = "Directory Browse";

    // `requestedPorts`: "disk:/folder" ports listed after the devices found, each opened as a
    // folder camera.
    explicit GPhoto2Devices(QStringList requestedPorts = {});
    ~GPhoto2Devices() override;
    GPhoto2Devices(const GPhoto2Devices &) = delete;
    GPhoto2Devices &operator=(const GPhoto2Devices &) = delete;

    QList<PortableDeviceInfo> listDevices(QString *error) override;
    std::unique_ptr<PortableDeviceSession> open(const PortableDeviceInfo &device,
                                                QString *error) override;

private:
    bool loadAbilities(QString *error);

    QStringList requested_;
    GPContext *context_ = nullptr;
    CameraAbilitiesList *abilities_ = nullptr;
};

// A French text for a libgphoto2 result code, with the driver's own message when it gave one.
QString GPhoto2ErrorText(int code, const QString &driverMessage = {});

} // namespace vistarel::platform
