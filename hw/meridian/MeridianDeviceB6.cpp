/*
 * Drives the unit through vendor requests on the control channel, and adds a second pipe to the
 * two endpoints the base class opens. Open either leaves all three endpoints open or closes what
 * it had opened, and the requests rely on it having succeeded. Most go through a pair of private
 * helpers, one of which paces the reads. Firmware, FPGA and capture steps are separate calls whose
 * order the caller decides.
 */
#include "hw/meridian/MeridianDeviceB6.h"

#include "hw/common/CPnpException.h"
#include "hw/common/DriverRequestCodes.h"
#include "platform/DeviceFile.h"
#include "platform/Sleep.h"

namespace {

constexpr std::uint8_t RequestFinishFpga = 1;
constexpr std::uint8_t RequestCaptureCommand = 2;
constexpr std::uint8_t RequestClose = 3;
constexpr std::uint8_t RequestHighSpeedLink = 4;
constexpr std::uint8_t RequestBufferUsage = 19;
constexpr std::uint8_t RequestBeginAcquisition = 48;
constexpr std::uint8_t RequestRecordingOptions = 51;
constexpr std::uint8_t RequestProbe = 52;
constexpr std::uint8_t RequestLoader = 160;
constexpr std::uint8_t RequestStoreCrc = 193;
constexpr std::uint8_t RequestReadCrc = 194;
constexpr std::uint8_t RequestWriteToken = 195;
constexpr std::uint8_t RequestReadToken = 196;
constexpr std::uint8_t RequestFpgaSequence = 208;
constexpr std::uint8_t RequestAnnounceTag = 240;
constexpr std::uint8_t RequestFpgaData = 241;
constexpr std::uint8_t RequestReadTag = 242;

constexpr std::uint32_t PauseAfterInMs = 1;

// Low byte first; the casts come before the shifts so that a top byte of 0x80 or more does not
// overflow a signed int.
std::uint32_t Long(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

} // namespace

MeridianDeviceB6::~MeridianDeviceB6() {
    // Only the pipe added by this class is closed here; the other channels belong to the base
    // class.
    dataOut_.Close();
}

std::int32_t MeridianDeviceB6::Open(const std::wstring& devicePath) {
    // Comes before the opening so that strings read from an earlier unit cannot be reported for
    // the one at the new path.
    ForgetDeviceInfo();
    // Both missing-endpoint cases get the same code, so a caller cannot tell from the result which
    // endpoint was absent.
    const std::int32_t result = OpenControlAndDataIn(devicePath, OpenFailed, OpenFailed);
    if (result != 0) {
        return result;
    }
    try {
        if (!dataOut_.Open(devicePath, L"DATAOUT")) {
            // The control channel and the input pipe are already open here, and closing them keeps
            // a failed Open from leaving the device half open.
            Close();
            return OpenFailed;
        }
    } catch (const CPnpException&) {
        // Same cleanup as for a missing pipe, after which the exception goes on to the caller
        // unchanged.
        Close();
        throw;
    }
    return 0;
}

bool MeridianDeviceB6::IsPresent() const {
    platform::Handle handle = platform::InvalidHandle;
    // Uses a handle of its own with read and write sharing, so the check does not touch the
    // channels this object may hold open.
    if (platform::OpenDeviceFile(GetDevicePath(), platform::AccessRead | platform::AccessWrite,
                                 platform::ShareRead | platform::ShareWrite, 0,
                                 handle) != platform::ErrorSuccess) {
        return false;
    }
    platform::CloseHandle(handle);
    return true;
}

void MeridianDeviceB6::Close() {
    FamilyDevice::Close();
    dataOut_.Close();
}

std::size_t MeridianDeviceB6::In(std::uint8_t request, void* buffer, std::size_t size) {
    const std::size_t received = control_.ControlIn(request, 0, 0, buffer, size);
    // Reached only when the read succeeded; an exception from ControlIn skips the pause.
    platform::Sleep(PauseAfterInMs);
    return received;
}

void MeridianDeviceB6::Out(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                           const void* data, std::size_t length) {
    control_.ControlOut(request, value, index, data, length);
}

bool MeridianDeviceB6::IsFirmwareRunning() {
    // String descriptor 0 (the language list) only answers once a firmware runs.
    const std::uint8_t in[4] = {0, 0, 0, 0};
    std::uint8_t out[128] = {};
    std::uint32_t returned = 0;
    // Asks the driver directly instead of using ControlIn, so a failure arrives as an error code
    // and simply means that no firmware answers.
    if (platform::DeviceIoControl(control_.GetHandle(), DriverRequestCodes::GetStringDescriptor, in,
                                  sizeof in, out, sizeof out, returned) != platform::ErrorSuccess) {
        return false;
    }
    // The byte count is checked too, so a call that succeeds with an empty answer does not count.
    // A descriptor beginning 04 03 passes.
    return returned >= 2 && (out[0] != 0 || out[1] != 0);
}

void MeridianDeviceB6::WriteMemory(std::uint16_t address, const std::uint8_t* data,
                                   std::size_t length) {
    // The address fills the 16-bit value field and the block leaves as one request, so cutting up
    // a longer image and advancing the address is the caller's job.
    Out(RequestLoader, address, 0, data, length);
}

std::uint32_t MeridianDeviceB6::ReadFirmwareCrc() {
    std::uint8_t answer[4] = {};
    In(RequestReadCrc, answer, sizeof answer);
    return Long(answer);
}

void MeridianDeviceB6::StoreFirmwareCrc(std::uint32_t crc) {
    // The CRC 0xAABBCCDD goes out as value 0xCCDD and index 0xAABB.
    Out(RequestStoreCrc, static_cast<std::uint16_t>(crc), static_cast<std::uint16_t>(crc >> 16));
}

std::uint32_t MeridianDeviceB6::ReadFpgaTag() {
    std::uint8_t answer[4] = {};
    In(RequestReadTag, answer, sizeof answer);
    return Long(answer);
}

void MeridianDeviceB6::AnnounceFpgaTag(std::uint32_t tag) {
    Out(RequestAnnounceTag, static_cast<std::uint16_t>(tag), static_cast<std::uint16_t>(tag >> 16));
}

void MeridianDeviceB6::WriteFpgaChunk(const std::uint8_t* data, std::size_t length) {
    Out(RequestFpgaData, 0, 0, data, length);
}

void MeridianDeviceB6::SendFpgaSequence(std::uint16_t value) {
    Out(RequestFpgaSequence, value, 0);
}

void MeridianDeviceB6::FinishFpgaStep() {
    Out(RequestFinishFpga, 0, 0);
}

std::uint16_t MeridianDeviceB6::ReadOwnershipToken() {
    std::uint8_t answer[2] = {};
    In(RequestReadToken, answer, sizeof answer);
    // The first byte is the low half: the bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(answer[0] | (answer[1] << 8));
}

void MeridianDeviceB6::WriteOwnershipToken(std::uint16_t token) {
    Out(RequestWriteToken, token, 0);
}

void MeridianDeviceB6::SendCaptureCommand(std::uint16_t command) {
    Out(RequestCaptureCommand, command, 0);
}

void MeridianDeviceB6::SendClose() {
    Out(RequestClose, 0, 0);
}

void MeridianDeviceB6::BeginAcquisition() {
    Out(RequestBeginAcquisition, 0, 0);
}

void MeridianDeviceB6::WriteRecordingOptions(std::uint16_t options) {
    Out(RequestRecordingOptions, options, 0);
}

void MeridianDeviceB6::WriteProbe(const std::uint8_t* probe) {
    Out(RequestProbe, 0, 0, probe, ProbeLength);
}

std::uint32_t MeridianDeviceB6::ReadBufferUsage() {
    std::uint8_t answer[4] = {};
    In(RequestBufferUsage, answer, sizeof answer);
    // The result is not converted to bytes: an answer of 0x100 stands for 2048 bytes in use.
    return Long(answer);
}

bool MeridianDeviceB6::IsHighSpeedLink() {
    std::uint8_t highSpeed = 0;
    try {
        // Calls the channel directly, so no pause follows, and a failed request reads as a link
        // that is not high speed.
        return control_.ControlIn(RequestHighSpeedLink, 0, 0, &highSpeed, 1) == 1 && highSpeed != 0;
    } catch (const CPnpException&) {
        return false;
    }
}
