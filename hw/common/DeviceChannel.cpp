/*
 * Wraps one driver file handle of a device and turns failed driver calls into exceptions. Open
 * stores the device path along with the handle, because later failures pass that path to the
 * presence test. Control transfers also fetch the driver's USB status when they fail, whereas the
 * plain driver requests made through Request report a status of 0. The handle is either valid or
 * InvalidHandle, and Close restores the latter, so a channel can be opened again.
 */
#include "hw/common/DeviceChannel.h"

#include "hw/common/CPnpException.h"
#include "hw/common/DriverRequestCodes.h"
#include "hw/common/PresenceTest.h"
#include "platform/DeviceFile.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::size_t SetupRecordSize = 8;
constexpr std::uint8_t DefaultOutType = 0x41; // host to device, vendor, interface
constexpr std::uint8_t DefaultInType = 0xC1;  // device to host, vendor, interface
constexpr std::uint8_t DeviceToHost = 0x80;

// The standard 8-byte SETUP packet of a control transfer, little-endian fields.
void WriteSetupRecord(std::uint8_t* record, std::uint8_t requestType, std::uint8_t request,
                      std::uint16_t value, std::uint16_t index, std::uint16_t length) {
    record[0] = requestType;
    record[1] = request;
    // Low byte first: a value of 0x1234 is stored as 0x34, 0x12.
    record[2] = static_cast<std::uint8_t>(value);
    record[3] = static_cast<std::uint8_t>(value >> 8);
    record[4] = static_cast<std::uint8_t>(index);
    record[5] = static_cast<std::uint8_t>(index >> 8);
    record[6] = static_cast<std::uint8_t>(length);
    record[7] = static_cast<std::uint8_t>(length >> 8);
}

} // namespace

DeviceChannel::~DeviceChannel() {
    Close();
}

bool DeviceChannel::Open(const std::wstring& devicePath, const std::wstring& name) {
    // Reopening first gives up the old handle, which would otherwise leak when handle_ is
    // overwritten.
    Close();
    devicePath_ = devicePath;
    name_ = name;
    platform::Handle handle = platform::InvalidHandle;
    // Overlapped mode lets reads be posted on this handle without blocking the caller.
    const platform::ErrorCode error = platform::OpenDeviceFile(
        devicePath + L"\\" + name, platform::AccessRead | platform::AccessWrite, 0,
        platform::FlagOverlapped, handle);
    if (error == platform::ErrorSuccess) {
        handle_ = handle;
        return true;
    }
    // A missing file is an ordinary answer, returned as false with the channel closed; other
    // errors throw.
    if (error == platform::ErrorFileNotFound) {
        return false;
    }
    // This call has to throw, since no return value follows it.
    ThrowThroughPresenceTest(error, devicePath_, 0);
}

void DeviceChannel::Close() {
    if (handle_ != platform::InvalidHandle) {
        // Cancelling does not wait for the requests to come back. Whoever posted reads must still
        // collect their completions before freeing the buffers. Resetting the handle makes a
        // repeated Close harmless, which Open and the destructor rely on.
        platform::CancelPendingIo(handle_);
        platform::CloseHandle(handle_);
        handle_ = platform::InvalidHandle;
    }
}

bool DeviceChannel::IsOpen() const {
    return handle_ != platform::InvalidHandle;
}

void DeviceChannel::CancelPending() {
    if (handle_ == platform::InvalidHandle) {
        throw CPnpException(platform::ErrorFileNotFound, 0);
    }
    const platform::ErrorCode error = platform::CancelPendingIo(handle_);
    if (error != platform::ErrorSuccess) {
        ThrowThroughPresenceTest(error, devicePath_, 0);
    }
}

void DeviceChannel::ControlOut(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                               const void* data, std::size_t length, std::uint8_t requestType) {
    // Checked before the length is narrowed to the 16-bit field of the setup record.
    if (length > MaxTransferLength) {
        throw CPnpException(platform::ErrorInvalidParameter, 0);
    }
    // Setup record and payload travel in one input buffer: 4 data bytes make a 12-byte request
    // with the payload at offset 8.
    std::vector<std::uint8_t> transfer(SetupRecordSize + length);
    WriteSetupRecord(transfer.data(),
                     requestType == DefaultRequestType ? DefaultOutType : requestType, request,
                     value, index, static_cast<std::uint16_t>(length));
    // data may be null when length is 0, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (length != 0) {
        std::memcpy(transfer.data() + SetupRecordSize, data, length);
    }
    std::uint32_t returned = 0;
    const platform::ErrorCode error = platform::DeviceIoControl(
        handle_, DriverRequestCodes::ControlTransfer, transfer.data(),
        static_cast<std::uint32_t>(transfer.size()), nullptr, 0, returned);
    if (error != platform::ErrorSuccess) {
        // The status is an argument, so it is read from the driver before the presence test
        // begins.
        ThrowThroughPresenceTest(error, devicePath_, GetUsbStatus());
    }
}

std::size_t DeviceChannel::ControlIn(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                     void* buffer, std::size_t size, std::uint8_t requestType) {
    if (size > MaxTransferLength) {
        throw CPnpException(platform::ErrorInvalidParameter, 0);
    }
    std::uint8_t setup[SetupRecordSize];
    // A caller's own type gets the direction bit added, so 0x41 is sent as 0xC1.
    WriteSetupRecord(setup,
                     requestType == DefaultRequestType ? DefaultInType : requestType | DeviceToHost,
                     request, value, index, static_cast<std::uint16_t>(size));
    std::uint32_t returned = 0;
    const platform::ErrorCode error =
        platform::DeviceIoControl(handle_, DriverRequestCodes::ControlTransfer, setup, sizeof setup,
                                  buffer, static_cast<std::uint32_t>(size), returned);
    if (error != platform::ErrorSuccess) {
        ThrowThroughPresenceTest(error, devicePath_, GetUsbStatus());
    }
    // The count the driver reported, which can be smaller than size.
    return returned;
}

void DeviceChannel::ResetPipe() {
    if (handle_ == platform::InvalidHandle) {
        throw CPnpException(platform::ErrorFileNotFound, 0);
    }
    Request(DriverRequestCodes::ResetPipe, nullptr, 0, nullptr, 0);
}

// Asks the driver directly instead of through Request, which would throw and hide the transfer
// error being reported. A failed query yields 0, which the message text treats as no USB status.
std::uint32_t DeviceChannel::GetUsbStatus() {
    // Errors are returned, not kept per thread, so reading the status disturbs nothing.
    std::uint8_t status[4] = {};
    std::uint32_t returned = 0;
    if (platform::DeviceIoControl(handle_, DriverRequestCodes::GetUsbStatus, nullptr, 0, status,
                                  sizeof status, returned) != platform::ErrorSuccess) {
        return 0;
    }
    return static_cast<std::uint32_t>(status[0]) | (static_cast<std::uint32_t>(status[1]) << 8) |
           (static_cast<std::uint32_t>(status[2]) << 16) |
           (static_cast<std::uint32_t>(status[3]) << 24);
}

std::uint64_t DeviceChannel::GetDriverVersion() {
    std::uint8_t version[8] = {};
    Request(DriverRequestCodes::GetDriverVersion, nullptr, 0, version, sizeof version);
    std::uint64_t value = 0;
    // Runs from the highest byte down, so version[0] ends up lowest: bytes 02 01 followed by zeros
    // give 0x0102. Bytes the driver does not fill stay 0.
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | version[i];
    }
    return value;
}

// Shared path for driver requests that are not control transfers; returns the byte count the
// driver reported.
std::size_t DeviceChannel::Request(std::uint32_t code, const void* in, std::size_t inLength,
                                   void* out, std::size_t outLength) {
    std::uint32_t returned = 0;
    const platform::ErrorCode error =
        platform::DeviceIoControl(handle_, code, in, static_cast<std::uint32_t>(inLength), out,
                                  static_cast<std::uint32_t>(outLength), returned);
    if (error != platform::ErrorSuccess) {
        ThrowThroughPresenceTest(error, devicePath_, 0);
    }
    return returned;
}
