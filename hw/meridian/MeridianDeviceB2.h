#pragma once

#include "hw/common/DriverVersion.h"
#include "hw/common/FamilyDevice.h"
#include "hw/common/FirmwareIdentity.h"
#include "hw/common/StopCaptureSender.h"
#include "usbdk/Guid.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The USB Meridian B2 unit as its analyzer sees it: control channel "STDUSB", capture pipe
// "DATAIN", the unit's DeviceInfo, and the family-B vendor requests.
class MeridianDeviceB2 : public FamilyDevice, public StopCaptureSender {
public:
    // The device interface class the driver publishes the units under.
    static constexpr usbdk::Guid InterfaceClass{
        0xE26EAD4A, 0x9428, 0x4AB9, {0x82, 0x03, 0xF7, 0x5A, 0x0B, 0x2D, 0xD3, 0x58}};
    // The driver version this program is built for (2.00.1600.0) and the driver's name.
    static constexpr DriverVersion ExpectedDriverVersion{0x00020000, 0x06400000};
    static constexpr const wchar_t* DriverName = L"USB Meridian driver";

    static constexpr std::int32_t ControlMissing = static_cast<std::int32_t>(0x80070001u);
    static constexpr std::int32_t PipeMissing = static_cast<std::int32_t>(0x80070002u);

    static constexpr std::size_t ProbeLength = 17;
    static constexpr std::size_t FpgaChunkLength = 4096;

    ~MeridianDeviceB2() override;

    // The stop-capture request the stream decoder sends; same as StopCapture.
    void SendStopCapture() override { StopCapture(); }

    // 0, ControlMissing, PipeMissing or the result code of a control-channel failure; a
    // CPnpException from opening the pipe leaves the call.
    std::int32_t Open(const std::wstring& devicePath) override;

    // The two firmware version words, requests 193 and 194 (2 bytes each; bytes not
    // received count as 0, a failing read gives 0).
    FirmwareIdentity ReadFirmwareIdentity();

    // FPGA: the tag the FPGA holds (request 240 in, 4 bytes; throws on failure), the
    // announcement of the tag of the image that follows (240 out), one chunk (241).
    std::uint32_t ReadFpgaTag();
    void AnnounceFpgaTag(std::uint32_t tag);
    void WriteFpgaChunk(const std::uint8_t* data, std::size_t length);

    // Capture commands: start (2, value 1), stop (3), prepare (4), end of a stop (7), the
    // 17-byte probe (8). The trigger record (9) is written by WriteTriggerConfiguration.
    void StartCapture();
    void StopCapture();
    void PrepareCapture();
    void FinishStop();
    void WriteProbe(const std::uint8_t* probe);

    // Request 6: bytes held in the unit's capture memory; throws on failure.
    std::uint32_t ReadBufferLevel();

    // Request 17: true only when it answers exactly one nonzero byte.
    bool IsHighSpeedLink();
};
