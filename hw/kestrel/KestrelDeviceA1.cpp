/*
 * Maps each operation of the unit onto a vendor request on the control channel. Commands and data
 * writes let a CPnpException pass to the caller, while the identity, configuration and link-speed
 * queries turn it into 0 or false. A caller can use a query's answer directly, but cannot tell a
 * failed request from a unit that really answers zero.
 */
#include "hw/kestrel/KestrelDeviceA1.h"

#include "hw/common/CPnpException.h"

namespace {

constexpr std::uint8_t RequestStartCapture = 0xB1;
constexpr std::uint8_t RequestStopCapture = 0xB2;
constexpr std::uint8_t RequestEndCapture = 0xB3;
constexpr std::uint8_t RequestProbe = 0xB4;
constexpr std::uint8_t RequestHighSpeedLink = 0xB5;
constexpr std::uint8_t RequestFirmwareVersion = 0xC1;
constexpr std::uint8_t RequestFirmwareId = 0xC2;
constexpr std::uint8_t RequestFpgaControl = 0xF0;
constexpr std::uint8_t RequestFpgaData = 0xF1;

} // namespace

KestrelDeviceA1::~KestrelDeviceA1() = default;

std::int32_t KestrelDeviceA1::Open(const std::wstring& devicePath) {
    return OpenControlAndDataIn(devicePath, ControlMissing, PipeMissing);
}

std::uint16_t KestrelDeviceA1::ReadFirmwareId() {
    std::uint8_t answer[16] = {};
    try {
        control_.ControlIn(RequestFirmwareId, 0, 0, answer, sizeof answer);
    } catch (const CPnpException&) {
        // 0 differs from the expected identification word 45301, so a failed read cannot pass for
        // the stored firmware.
        return 0;
    }
    // The word arrives low byte first: 0xF5 at byte 4 and 0xB0 at byte 5 give 0xB0F5, which is
    // 45301.
    return static_cast<std::uint16_t>(answer[4] | (answer[5] << 8));
}

std::uint16_t KestrelDeviceA1::ReadFirmwareVersion() {
    std::uint8_t answer[2] = {};
    try {
        control_.ControlIn(RequestFirmwareVersion, 0, 0, answer, sizeof answer);
    } catch (const CPnpException&) {
        return 0;
    }
    return static_cast<std::uint16_t>(answer[0] | (answer[1] << 8));
}

void KestrelDeviceA1::BeginFpgaConfiguration() {
    control_.ControlOut(RequestFpgaControl, 0, 0, nullptr, 0);
}

void KestrelDeviceA1::WriteFpgaChunk(const std::uint8_t* data, std::size_t length) {
    control_.ControlOut(RequestFpgaData, 0, 0, data, length);
}

bool KestrelDeviceA1::IsFpgaConfigured() {
    // Starts at 0 so that an answer without a data byte counts as not configured.
    std::uint8_t configured = 0;
    try {
        control_.ControlIn(RequestFpgaControl, 0, 0, &configured, 1);
    } catch (const CPnpException&) {
        return false;
    }
    return configured != 0;
}

void KestrelDeviceA1::StartCapture() {
    control_.ControlOut(RequestStartCapture, 0, 0, nullptr, 0);
}

void KestrelDeviceA1::StopCapture() {
    control_.ControlOut(RequestStopCapture, 0, 0, nullptr, 0);
}

void KestrelDeviceA1::EndCapture() {
    control_.ControlOut(RequestEndCapture, 0, 0, nullptr, 0);
}

void KestrelDeviceA1::WriteProbe(const std::uint8_t* pattern) {
    // The length is fixed, so pattern must point to at least 16 readable bytes.
    control_.ControlOut(RequestProbe, 0, 0, pattern, ProbeLength);
}

bool KestrelDeviceA1::IsHighSpeedLink() {
    std::uint8_t highSpeed = 0;
    try {
        return control_.ControlIn(RequestHighSpeedLink, 0, 0, &highSpeed, 1) == 1 && highSpeed != 0;
    } catch (const CPnpException&) {
        return false;
    }
}
