/*
 * Answers the vendor requests of a simulated unit whose capture logic sits in an FPGA. The host
 * sends 0xF0 to begin loading, passes the bitstream in 0xF1 blocks, reads the result with an IN
 * 0xF0, and can then start a capture with 0xB1. An accepted request returns its byte count, a
 * refused one nullopt. The getters lock mutex_, while HandleVendorRequest takes no lock and relies
 * on its caller for that.
 */
#include "sim/KestrelA1Unit.h"

#include "firmware/FirmwareImages.h"

namespace sim {

namespace {

constexpr std::uint16_t kFirmwareVersion = 259;
constexpr std::uint16_t kFirmwareId = 45301;

} // namespace

KestrelA1Unit::KestrelA1Unit(const UnitConfig& config, std::wstring devicePath,
                             std::unique_ptr<CaptureStream> stream)
    : SimUnit(config, std::move(devicePath), std::move(stream)) {
    // Every choice but None loads the same image.
    if (config.fpga != FpgaPreload::None) {
        fpga_.Preload(firmware::KestrelA1Fpga());
    }
}

// The worker must end here, while fpga_, probes_ and this class's overrides still exist; by the
// time the base destructor runs they are gone.
KestrelA1Unit::~KestrelA1Unit() {
    StopWorker();
}

bool KestrelA1Unit::FpgaConfigured() const {
    std::lock_guard lock(mutex_);
    return fpga_.Configured();
}

unsigned KestrelA1Unit::ProbesReceived() const {
    std::lock_guard lock(mutex_);
    return probes_;
}

std::optional<std::uint32_t> KestrelA1Unit::HandleVendorRequest(const SetupPacket& setup,
                                                                const std::uint8_t* out,
                                                                std::uint8_t* in,
                                                                std::uint32_t inCapacity) {
    if (setup.IsIn()) {
        switch (setup.request) {
        case 0xB5:
            return PutLittleEndian(in, inCapacity, HighSpeedLink() ? 1 : 0, 1);
        case 0xC1:
            return PutLittleEndian(in, inCapacity, kFirmwareVersion, 2);
        case 0xC2: {
            // Identification block: the firmware id lives in bytes 4-5.
            std::uint8_t block[16] = {
                'Q', 'K', 'A', '1', kFirmwareId & 0xFF, kFirmwareId >> 8, 1, 0, 0, 0, 0, 0,
                0,   0,   0,   0};
            // A shorter buffer gets the front of the block: 5 bytes would hold just the low half,
            // 0xF5, of the id 0xB0F5.
            const auto count = std::min<std::uint32_t>(inCapacity, sizeof block);
            std::copy(block, block + count, in);
            return count;
        }
        case 0xF0:
            return PutLittleEndian(in, inCapacity, fpga_.Configured() ? 1 : 0, 1);
        default:
            return std::nullopt;
        }
    }
    switch (setup.request) {
    case 0xB1:
        // The capture logic lives in the FPGA.
        if (!fpga_.Configured()) {
            return std::nullopt;
        }
        StartCaptureLocked();
        return 0;
    case 0xB2:
        // Stops a running capture and keeps what it captured for the host to read; on a unit
        // that is not capturing it prepares the next capture and empties the capture memory.
        if (CapturingLocked()) {
            StopCaptureLocked();
        } else {
            ClearCaptureLocked();
        }
        return 0;
    case 0xB3:
        StopCaptureLocked();
        return 0;
    case 0xB4:
        // Each probe is counted, but the report goes out only when SameHostControllerLocked
        // agrees.
        ++probes_;
        if (SameHostControllerLocked()) {
            ReportSameHostControllerLocked();
        }
        return 0;
    case 0xF0:
        // A capture needs the configured FPGA, so it is stopped before a new load begins.
        StopCaptureLocked();
        fpga_.Begin(firmware::KestrelA1Fpga());
        return 0;
    case 0xF1:
        if (!fpga_.Receive(out, setup.length)) {
            return std::nullopt;
        }
        return 0;
    default:
        return std::nullopt;
    }
}

} // namespace sim
