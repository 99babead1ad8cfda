#pragma once

#include "hw/common/DeviceChannel.h"
#include "hw/common/DeviceInfo.h"
#include "usbdk/Guid.h"

#include <cstdint>
#include <string>

// What the three family device objects share: the unit's control channel "STDUSB", its
// capture pipe "DATAIN" and its DeviceInfo, read from the unit the first time one of its
// strings is asked for. The analyzer owns its device object; the families add their opening
// rules and their vendor requests.
class FamilyDevice {
public:
    FamilyDevice();
    virtual ~FamilyDevice();
    FamilyDevice(const FamilyDevice&) = delete;
    FamilyDevice& operator=(const FamilyDevice&) = delete;

    // Opens the unit under devicePath; 0 on success, a negative result code otherwise.
    virtual std::int32_t Open(const std::wstring& devicePath) = 0;
    // Closes the control channel and every pipe channel.
    virtual void Close();
    // True while the control channel holds a handle.
    virtual bool IsOpen() const;

    // Opens the unit for a new analyzer: throws std::runtime_error "Unable to open the specified
    // device." when Open fails; a CPnpException from opening a pipe passes through.
    void OpenForAnalyzer(const std::wstring& devicePath);
    // At recording start: reopens a closed device with its stored path (the result is not
    // looked at) and throws std::runtime_error "The object was not properly created." when
    // it is still not open.
    void EnsureOpen();

    // The device path of the control channel (kept while closed, for reopening).
    const std::wstring& GetDevicePath() const { return control_.GetDevicePath(); }
    DeviceChannel& Control() { return control_; }
    DeviceChannel& DataIn() { return dataIn_; }
    platform::Handle GetPipeHandle() const { return dataIn_.GetHandle(); }

    // The unit's DeviceInfo, read with QueryDeviceInfo from the control channel's path when
    // it has not been read yet. Throws CPnpException when it cannot be read.
    const DeviceInfo& GetDeviceInfo();
    std::wstring GetVendorName() { return GetDeviceInfo().vendor; }
    std::wstring GetProductName() { return GetDeviceInfo().product; }
    std::wstring GetSerialNumber() { return GetDeviceInfo().serial; }

protected:
    // Opens "STDUSB", then "DATAIN" under devicePath: 0 on success, controlMissing or
    // pipeMissing when that endpoint does not exist, the result code of a CPnpException from
    // the control channel. A CPnpException from the pipe leaves the call. A failed open
    // leaves both channels closed.
    std::int32_t OpenControlAndDataIn(const std::wstring& devicePath, std::int32_t controlMissing,
                                      std::int32_t pipeMissing);

    // Forgets the strings read so far; they are read again when next asked for.
    void ForgetDeviceInfo() { info_ = DeviceInfo{}; }

    DeviceChannel control_;
    DeviceChannel dataIn_;

private:
    DeviceInfo info_;
};
