/*
 * Keeps USB devices, and those asked for by port.
 */
#include "platform/portable_devices.h"

namespace vistarel::platform {

bool IsWantedPortableDevice(const PortableDeviceInfo &device) {
    return device.requested || device.port.startsWith(QLatin1String("usb:"));
}

} // namespace vistarel::platform
