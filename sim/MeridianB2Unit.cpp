/*
 * Answers the vendor requests of a simulated unit that can run one of two FPGA images. Request 240
 * names an image by tag and begins a load, 241 delivers the blocks, and 2 starts a capture once
 * the FPGA is configured. A refused request returns nullopt, an accepted one its byte count. The
 * getters lock mutex_; HandleVendorRequest takes no lock and relies on its caller for that.
 */
#include "sim/MeridianB2Unit.h"

#include "firmware/FirmwareImages.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint16_t kFirstVersionWord = 14166;
constexpr std::uint16_t kSecondVersionWord = 528;

// An unknown tag gives an empty span, not an error, so request 240 does not refuse it.
std::span<const std::uint8_t> ImageForTag(std::uint32_t tag) {
    if (tag == MeridianB2Unit::TriggerImageTag) {
        return firmware::MeridianB2FpgaTrigger();
    }
    if (tag == MeridianB2Unit::StandardImageTag) {
        return firmware::MeridianB2FpgaStandard();
    }
    return {};
}

} // namespace

MeridianB2Unit::MeridianB2Unit(const UnitConfig& config, std::wstring devicePath,
                               std::unique_ptr<CaptureStream> stream)
    : SimUnit(config, std::move(devicePath), std::move(stream)) {
    if (config.fpga != FpgaPreload::None) {
        // Every choice but None and Trigger loads the standard image.
        announcedTag_ = config.fpga == FpgaPreload::Trigger ? TriggerImageTag : StandardImageTag;
        fpga_.Preload(ImageForTag(announcedTag_));
    }
}

MeridianB2Unit::~MeridianB2Unit() {
    // Ends the worker while this class's members and overrides still exist; the base destructor
    // runs after they are gone.
    StopWorker();
}

std::uint32_t MeridianB2Unit::FpgaTag() const {
    std::lock_guard lock(mutex_);
    return FpgaTagLocked();
}

std::vector<std::vector<std::uint8_t>> MeridianB2Unit::TriggerWrites() const {
    std::lock_guard lock(mutex_);
    return triggerWrites_;
}

std::optional<std::uint32_t> MeridianB2Unit::HandleVendorRequest(const SetupPacket& setup,
                                                                 const std::uint8_t* out,
                                                                 std::uint8_t* in,
                                                                 std::uint32_t inCapacity) {
    if (setup.IsIn()) {
        switch (setup.request) {
        case 6:
            // The answer has four bytes, so a larger count is capped rather than cut to its low 32
            // bits.
            return PutLittleEndian(in, inCapacity,
                                   std::min<std::uint64_t>(BufferedBytesLocked(), 0xFFFFFFFFu), 4);
        case 17:
            return PutLittleEndian(in, inCapacity, HighSpeedLink() ? 1 : 0, 1);
        case 193:
            return PutLittleEndian(in, inCapacity, kFirstVersionWord, 2);
        case 194:
            return PutLittleEndian(in, inCapacity, kSecondVersionWord, 2);
        case 240:
            return PutLittleEndian(in, inCapacity, FpgaTagLocked(), 4);
        default:
            return std::nullopt;
        }
    }
    switch (setup.request) {
    case 2:
        if (setup.value != 1 || !fpga_.Configured()) {
            return std::nullopt;
        }
        StartCaptureLocked();
        return 0;
    case 3:
        StopCaptureLocked();
        return 0;
    case 4:
        // Unlike request 3 this also clears the capture, after the stop so that no running capture
        // refills it.
        StopCaptureLocked();
        ClearCaptureLocked();
        return 0;
    case 7:
        return 0;
    case 8:
        SeeProbeLocked(out, setup.length);
        return 0;
    case 9:
        // Keeps a copy of each block in order of arrival, for TriggerWrites to return.
        triggerWrites_.emplace_back(out, out + setup.length);
        return 0;
    case 240:
        StopCaptureLocked();
        // The tag's low half comes in value and its high half in index: 1 and 2 make 0x00020001.
        announcedTag_ = static_cast<std::uint32_t>(setup.value | (setup.index << 16));
        fpga_.Begin(ImageForTag(announcedTag_));
        return 0;
    case 241:
        if (!fpga_.Receive(out, setup.length)) {
            return std::nullopt;
        }
        return 0;
    default:
        return std::nullopt;
    }
}

} // namespace sim
