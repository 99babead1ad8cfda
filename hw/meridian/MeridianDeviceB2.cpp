/*
 * Turns the unit's vendor requests into small calls on the control channel, which has to be opened
 * through Open first. Arguments travel in the request's value and index fields or as a data block,
 * and multi-byte answers are assembled low byte first by two helpers that treat failure
 * differently. No progress is recorded between calls, so the order of an FPGA load or a capture is
 * up to the caller.
 */
#include "hw/meridian/MeridianDeviceB2.h"

#include "hw/common/CPnpException.h"

namespace {

constexpr std::uint8_t RequestStartCapture = 2;
constexpr std::uint8_t RequestStopCapture = 3;
constexpr std::uint8_t RequestPrepareCapture = 4;
constexpr std::uint8_t RequestBufferLevel = 6;
constexpr std::uint8_t RequestFinishStop = 7;
constexpr std::uint8_t RequestProbe = 8;
constexpr std::uint8_t RequestHighSpeedLink = 17;
constexpr std::uint8_t RequestFirmwareWord1 = 193;
constexpr std::uint8_t RequestFirmwareWord2 = 194;
constexpr std::uint8_t RequestFpgaTag = 240;
constexpr std::uint8_t RequestFpgaData = 241;

// A failed read and a stored 0 look the same to the caller. The zeroed buffer keeps a short answer
// defined: the single byte 0x34 gives 0x0034.
std::uint16_t ReadWord(DeviceChannel& control, std::uint8_t request) {
    std::uint8_t answer[2] = {};
    try {
        control.ControlIn(request, 0, 0, answer, sizeof answer);
    } catch (const CPnpException&) {
        return 0;
    }
    return static_cast<std::uint16_t>(answer[0] | (answer[1] << 8));
}

std::uint32_t ReadLong(DeviceChannel& control, std::uint8_t request) {
    std::uint8_t answer[4] = {};
    control.ControlIn(request, 0, 0, answer, sizeof answer);
    // Each byte is widened before it is shifted, because a top byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return static_cast<std::uint32_t>(answer[0]) | (static_cast<std::uint32_t>(answer[1]) << 8) |
           (static_cast<std::uint32_t>(answer[2]) << 16) |
           (static_cast<std::uint32_t>(answer[3]) << 24);
}

} // namespace

MeridianDeviceB2::~MeridianDeviceB2() = default;

std::int32_t MeridianDeviceB2::Open(const std::wstring& devicePath) {
    return OpenControlAndDataIn(devicePath, ControlMissing, PipeMissing);
}

FirmwareIdentity MeridianDeviceB2::ReadFirmwareIdentity() {
    return {ReadWord(control_, RequestFirmwareWord1), ReadWord(control_, RequestFirmwareWord2)};
}

std::uint32_t MeridianDeviceB2::ReadFpgaTag() {
    return ReadLong(control_, RequestFpgaTag);
}

void MeridianDeviceB2::AnnounceFpgaTag(std::uint32_t tag) {
    // The tag needs no data block: 0x12345678 goes out as value 0x5678 and index 0x1234.
    control_.ControlOut(RequestFpgaTag, static_cast<std::uint16_t>(tag),
                        static_cast<std::uint16_t>(tag >> 16), nullptr, 0);
}

void MeridianDeviceB2::WriteFpgaChunk(const std::uint8_t* data, std::size_t length) {
    control_.ControlOut(RequestFpgaData, 0, 0, data, length);
}

void MeridianDeviceB2::StartCapture() {
    control_.ControlOut(RequestStartCapture, 1, 0, nullptr, 0);
}

void MeridianDeviceB2::StopCapture() {
    control_.ControlOut(RequestStopCapture, 0, 0, nullptr, 0);
}

void MeridianDeviceB2::PrepareCapture() {
    control_.ControlOut(RequestPrepareCapture, 0, 0, nullptr, 0);
}

void MeridianDeviceB2::FinishStop() {
    control_.ControlOut(RequestFinishStop, 0, 0, nullptr, 0);
}

// No length is passed, so the pointer must lead to at least ProbeLength readable bytes.
void MeridianDeviceB2::WriteProbe(const std::uint8_t* probe) {
    control_.ControlOut(RequestProbe, 0, 0, probe, ProbeLength);
}

std::uint32_t MeridianDeviceB2::ReadBufferLevel() {
    return ReadLong(control_, RequestBufferLevel);
}

bool MeridianDeviceB2::IsHighSpeedLink() {
    std::uint8_t highSpeed = 0;
    try {
        return control_.ControlIn(RequestHighSpeedLink, 0, 0, &highSpeed, 1) == 1 && highSpeed != 0;
    } catch (const CPnpException&) {
        return false;
    }
}
