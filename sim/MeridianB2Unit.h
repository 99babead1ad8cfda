#pragma once

// MeridianB2Unit: a simulated USB Meridian B2 (family B): firmware version words 193/194,
// the FPGA with its 32-bit image tag (240/241), the capture engine (4 prepare, 2 start,
// 3 stop, 7 end of stop), buffer usage in bytes (6), the probe (8), the trigger payload
// (9, kept for inspection) and the high-speed link flag (17).

#include "sim/BitstreamReceiver.h"
#include "sim/SimUnit.h"

#include <vector>

namespace sim {

class MeridianB2Unit : public SimUnit {
public:
    static constexpr std::uint32_t TriggerImageTag = 0xA4665E22;
    static constexpr std::uint32_t StandardImageTag = 0x80870617;

    MeridianB2Unit(const UnitConfig& config, std::wstring devicePath,
                   std::unique_ptr<CaptureStream> stream);
    ~MeridianB2Unit() override;

    // The tag of the image the FPGA holds, 0 when it is not configured.
    std::uint32_t FpgaTag() const;
    std::vector<std::vector<std::uint8_t>> TriggerWrites() const;

protected:
    std::optional<std::uint32_t> HandleVendorRequest(const SetupPacket& setup,
                                                     const std::uint8_t* out, std::uint8_t* in,
                                                     std::uint32_t inCapacity) override;

private:
    std::uint32_t FpgaTagLocked() const { return fpga_.Configured() ? announcedTag_ : 0; }

    BitstreamReceiver fpga_;
    std::uint32_t announcedTag_ = 0;
    std::vector<std::vector<std::uint8_t>> triggerWrites_;
};

} // namespace sim
