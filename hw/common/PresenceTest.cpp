/*
 * Turns a failed operation into an exception, first opening the device path to tell a vanished
 * unit from a failed request.
 */
#include "hw/common/PresenceTest.h"

#include "hw/common/CPnpException.h"
#include "platform/DeviceFile.h"

void ThrowThroughPresenceTest(platform::ErrorCode error, const std::wstring& devicePath,
                              std::uint32_t usbStatus) {
    if (error != platform::ErrorFileNotFound) {
        platform::Handle probe = platform::InvalidHandle;
        const platform::ErrorCode gone =
            platform::OpenDeviceFile(devicePath, platform::AccessRead | platform::AccessWrite,
                                     platform::ShareRead | platform::ShareWrite, 0, probe);
        if (gone != platform::ErrorSuccess) {
            throw CPnpException(static_cast<std::int32_t>(gone), 0);
        }
        // The probe handle is closed before the throw below, since nothing else owns it.
        platform::CloseHandle(probe);
    }
    throw CPnpException(static_cast<std::int32_t>(error), usbStatus);
}
