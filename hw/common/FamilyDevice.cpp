/*
 * Manages the control channel and capture pipe as a pair and fetches the identifying strings on
 * demand. Whether the device counts as open is decided by the control channel alone, so a failed
 * pipe open has to close that channel again.
 */
#include "hw/common/FamilyDevice.h"

#include "hw/common/CPnpException.h"
#include "hw/common/QueryDeviceInfo.h"

#include <stdexcept>

FamilyDevice::FamilyDevice() = default;

FamilyDevice::~FamilyDevice() {
    // The channels are closed directly because a virtual call made here would not reach a derived
    // class's override.
    control_.Close();
    dataIn_.Close();
}

void FamilyDevice::Close() {
    control_.Close();
    dataIn_.Close();
}

bool FamilyDevice::IsOpen() const {
    return control_.IsOpen();
}

void FamilyDevice::OpenForAnalyzer(const std::wstring& devicePath) {
    if (Open(devicePath) < 0) {
        throw std::runtime_error("Unable to open the specified device.");
    }
}

void FamilyDevice::EnsureOpen() {
    if (!IsOpen()) {
        Open(GetDevicePath());
    }
    if (!IsOpen()) {
        throw std::runtime_error("The object was not properly created.");
    }
}

const DeviceInfo& FamilyDevice::GetDeviceInfo() {
    if (info_.devicePath.empty()) {
        // Read into a local first: if the query throws, info_ stays unread and the next call tries
        // again.
        DeviceInfo info;
        QueryDeviceInfo(control_.GetDevicePath(), info);
        info_ = std::move(info);
    }
    return info_;
}

std::int32_t FamilyDevice::OpenControlAndDataIn(const std::wstring& devicePath,
                                                std::int32_t controlMissing,
                                                std::int32_t pipeMissing) {
    try {
        if (!control_.Open(devicePath, L"STDUSB")) {
            return controlMissing;
        }
    } catch (const CPnpException& e) {
        return e.Result();
    }
    try {
        if (!dataIn_.Open(devicePath, L"DATAIN")) {
            control_.Close();
            return pipeMissing;
        }
    } catch (const CPnpException&) {
        // Without this close, IsOpen would report true for a device that has no pipe.
        control_.Close();
        throw;
    }
    return 0;
}
