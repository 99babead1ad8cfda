#pragma once

// KestrelA1Unit: a simulated USB Kestrel A1 (family A): firmware identification, the FPGA
// loaded with 0xF0/0xF1, the capture engine (0xB1 start, 0xB2 stop, or prepare when stopped, 0xB3
// end), the probe request 0xB4 and the high-speed link flag 0xB5.

#include "sim/BitstreamReceiver.h"
#include "sim/SimUnit.h"

namespace sim {

class KestrelA1Unit : public SimUnit {
public:
    KestrelA1Unit(const UnitConfig& config, std::wstring devicePath,
                  std::unique_ptr<CaptureStream> stream);
    ~KestrelA1Unit() override;

    bool FpgaConfigured() const;
    unsigned ProbesReceived() const;

protected:
    std::optional<std::uint32_t> HandleVendorRequest(const SetupPacket& setup,
                                                     const std::uint8_t* out, std::uint8_t* in,
                                                     std::uint32_t inCapacity) override;

private:
    BitstreamReceiver fpga_;
    unsigned probes_ = 0;
};

} // namespace sim
