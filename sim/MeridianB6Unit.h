#pragma once

// MeridianB6Unit: a simulated USB Meridian B6 (family C): firmware identified by the CRC
// stored with 193 and read with 194, the FPGA behind the 208 reset sequence (240/241/242),
// the capture engine driven by the command values of request 2, buffer usage in 8-byte
// units (19), the ownership token (195/196), the recording options (51) and trigger
// payload (50) kept for inspection, the probe (52) and the high-speed link flag (4).

#include "sim/BitstreamReceiver.h"
#include "sim/SimUnit.h"

#include <vector>

namespace sim {

class MeridianB6Unit : public SimUnit {
public:
    static constexpr std::uint32_t ImageTag = 0x58517B74;

    MeridianB6Unit(const UnitConfig& config, std::wstring devicePath,
                   std::unique_ptr<CaptureStream> stream);
    ~MeridianB6Unit() override;

    // Another program claims or releases the unit.
    void SetOwnershipToken(std::uint16_t token);
    std::uint16_t OwnershipToken() const;
    std::uint32_t FpgaTag() const;
    std::vector<std::uint16_t> RecordingOptions() const; // values of request 51, in order
    std::vector<std::vector<std::uint8_t>> TriggerWrites() const;

    // The CRC-32 of the firmware memory image built from the family's load records.
    static std::uint32_t FirmwareImageCrc();

protected:
    std::optional<std::uint32_t> HandleVendorRequest(const SetupPacket& setup,
                                                     const std::uint8_t* out, std::uint8_t* in,
                                                     std::uint32_t inCapacity) override;

private:
    enum class FpgaPort { Idle, Reset, Ready };

    std::uint32_t FpgaTagLocked() const { return fpga_.Configured() ? ImageTag : 0; }
    std::optional<std::uint32_t> Command(std::uint16_t value);

    BitstreamReceiver fpga_;
    FpgaPort port_ = FpgaPort::Idle;
    std::uint16_t token_ = 0;
    std::uint32_t storedCrc_ = 0;
    unsigned crcBoot_ = 0; // the firmware boot the stored CRC belongs to
    bool streamEnabled_ = false;
    std::vector<std::uint16_t> options_;
    std::vector<std::vector<std::uint8_t>> triggerWrites_;
};

} // namespace sim
