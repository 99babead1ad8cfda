#pragma once

#include "hw/common/DriverVersion.h"
#include "hw/common/FamilyDevice.h"
#include "usbdk/Guid.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The USB Meridian B6 unit as its analyzer sees it: control channel "STDUSB", the pipes
// "DATAIN" and "DATAOUT" (opened, cancelled and closed with the others, never written),
// the unit's DeviceInfo, and the family-C vendor requests. Every IN request except the
// high-speed link check is followed by a pause of 1 ms, which the unit needs.
class MeridianDeviceB6 : public FamilyDevice {
public:
    // The device interface class the driver publishes the units under.
    static constexpr usbdk::Guid InterfaceClass{
        0xE5ADBABA, 0xC976, 0x4A6A, {0x9C, 0xB0, 0xC5, 0xD6, 0xFE, 0x36, 0xA4, 0x23}};
    // The driver version this program is built for (2.06.1600.0) and the driver's name.
    static constexpr DriverVersion ExpectedDriverVersion{0x00020006, 0x06400000};
    static constexpr const wchar_t* DriverName = L"USB Meridian driver";

    static constexpr std::int32_t OpenFailed = static_cast<std::int32_t>(0x80070032u);

    static constexpr std::size_t ProbeLength = 17;
    static constexpr std::size_t FpgaChunkLength = 4096;
    static constexpr std::size_t MaxMemoryWrite = 4096;

    ~MeridianDeviceB6() override;

    // Forgets the strings read so far, then opens "STDUSB", "DATAIN" and "DATAOUT": 0, or
    // OpenFailed when an endpoint does not exist, or the result code of a control-channel
    // failure. A CPnpException from opening a pipe leaves the call.
    std::int32_t Open(const std::wstring& devicePath) override;
    // True when the device path itself can be opened (the handle is closed again at once).
    virtual bool IsPresent() const;
    void Close() override;

    DeviceChannel& DataOut() { return dataOut_; }

    // Firmware: whether a firmware runs (string descriptor 0 holds a nonzero first unit),
    // the controller loader request 160, the CRC-32 stored by the last load (194, throws on
    // failure) and storing it (193).
    bool IsFirmwareRunning();
    void WriteMemory(std::uint16_t address, const std::uint8_t* data, std::size_t length);
    std::uint32_t ReadFirmwareCrc();
    void StoreFirmwareCrc(std::uint32_t crc);

    // FPGA: the tag the FPGA holds (242, throws on failure), the announcement of the image's
    // tag (240), one chunk (241), the power sequence request (208), the end of the FPGA step
    // (1).
    std::uint32_t ReadFpgaTag();
    void AnnounceFpgaTag(std::uint32_t tag);
    void WriteFpgaChunk(const std::uint8_t* data, std::size_t length);
    void SendFpgaSequence(std::uint16_t value);
    void FinishFpgaStep();

    // Ownership token: read (196, throws on failure), write (195; 0 releases the unit).
    std::uint16_t ReadOwnershipToken();
    void WriteOwnershipToken(std::uint16_t token);

    // Capture: command (2), close (3), begin an acquisition (48), recording options (51),
    // probe (52), capture memory in use in 8-byte units (19). The trigger record (50) is
    // written by WriteTriggerConfiguration.
    void SendCaptureCommand(std::uint16_t command);
    void SendClose();
    void BeginAcquisition();
    void WriteRecordingOptions(std::uint16_t options);
    void WriteProbe(const std::uint8_t* probe);
    std::uint32_t ReadBufferUsage();

    // Request 4: true only when it answers exactly one nonzero byte.
    bool IsHighSpeedLink();

private:
    std::size_t In(std::uint8_t request, void* buffer, std::size_t size);
    void Out(std::uint8_t request, std::uint16_t value, std::uint16_t index,
             const void* data = nullptr, std::size_t length = 0);

    DeviceChannel dataOut_;
};
