#pragma once

#include "hw/common/DriverVersion.h"
#include "hw/common/FamilyDevice.h"
#include "hw/common/FirmwareIdentity.h"
#include "hw/common/StopCaptureSender.h"
#include "usbdk/Guid.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The USB Kestrel A1 unit as its analyzer sees it: control channel "STDUSB", capture pipe
// "DATAIN", the unit's DeviceInfo, and the family-A vendor requests.
class KestrelDeviceA1 : public FamilyDevice, public StopCaptureSender {
public:
    // The device interface class the driver publishes the units under.
    static constexpr usbdk::Guid InterfaceClass{
        0x02FB534A, 0xDD27, 0x4D82, {0x9B, 0x40, 0xBD, 0xF6, 0x7E, 0xDE, 0x8D, 0x7E}};
    // The driver version this program is built for (1.10.2000.0) and the driver's name.
    static constexpr DriverVersion ExpectedDriverVersion{0x0001000A, 0x07D00000};
    static constexpr const wchar_t* DriverName = L"USB Kestrel driver";

    static constexpr std::int32_t ControlMissing = static_cast<std::int32_t>(0x80070001u);
    static constexpr std::int32_t PipeMissing = static_cast<std::int32_t>(0x80070002u);

    static constexpr std::size_t ProbeLength = 16;
    static constexpr std::size_t FpgaChunkLength = 4096;

    ~KestrelDeviceA1() override;

    // The stop-capture request the stream decoder sends; same as StopCapture.
    void SendStopCapture() override { StopCapture(); }

    // 0, ControlMissing, PipeMissing or the result code of a control-channel failure; a
    // CPnpException from opening the pipe leaves the call.
    std::int32_t Open(const std::wstring& devicePath) override;

    // Firmware identification: the word at bytes 4-5 of request 0xC2's 16-byte answer, and
    // request 0xC1's 2-byte version word (bytes not received count as 0; 0 on failure).
    std::uint16_t ReadFirmwareId();
    std::uint16_t ReadFirmwareVersion();
    FirmwareIdentity ReadFirmwareIdentity() { return {ReadFirmwareId(), ReadFirmwareVersion()}; }

    // FPGA configuration: begin (0xF0 out), one chunk of the image (0xF1), and the check
    // (0xF0 in, 1 byte; false when the request fails).
    void BeginFpgaConfiguration();
    void WriteFpgaChunk(const std::uint8_t* data, std::size_t length);
    bool IsFpgaConfigured();

    // Capture commands: start (0xB1), stop (0xB2), end (0xB3), the 16-byte probe (0xB4).
    void StartCapture();
    void StopCapture();
    void EndCapture();
    void WriteProbe(const std::uint8_t* pattern);

    // Request 0xB5: true only when it answers exactly one nonzero byte.
    bool IsHighSpeedLink();
};
