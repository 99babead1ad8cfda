/*
 * Answers one device family's vendor requests from state kept here, on top of the capture engine
 * in SimUnit. HandleVendorRequest runs inside SimUnit::IoControl with the lock already held, so it
 * and Command use the Locked helpers, while the public accessors take the lock themselves. Unless
 * the FPGA was preloaded, a host loads it in order: request 208 with 0 and then 1, 240, then 241
 * until the image is complete. Command 1 must enable the stream before command 4 can start a
 * capture. An empty optional makes the transfer fail as a stall; a number is the count of bytes
 * answered.
 */
#include "sim/MeridianB6Unit.h"

#include "firmware/FirmwareImages.h"

#include <algorithm>
#include <zlib.h>

namespace sim {

MeridianB6Unit::MeridianB6Unit(const UnitConfig& config, std::wstring devicePath,
                               std::unique_ptr<CaptureStream> stream)
    : SimUnit(config, std::move(devicePath), std::move(stream)), token_(config.ownershipToken) {
    if (config.fpga != FpgaPreload::None) {
        fpga_.Preload(firmware::MeridianB6Fpga());
    }
    // A unit that starts with running firmware also holds its CRC, tied to the current boot, as if
    // the host had stored it with request 193.
    if (config.firmwareRunning) {
        storedCrc_ = FirmwareImageCrc();
        crcBoot_ = Fx2().BootCount();
    }
}

// The pacing thread ends before this class's members are destroyed; the base destructor's own
// StopWorker then finds nothing left to join.
MeridianB6Unit::~MeridianB6Unit() {
    StopWorker();
}

std::uint32_t MeridianB6Unit::FirmwareImageCrc() {
    // Bytes that no record covers stay 0xFF and count in the CRC. The image has at least 8192
    // bytes; a record ending at 8200 extends it to 8200.
    std::vector<std::uint8_t> image(8192, 0xFF);
    for (const auto& record : firmware::MeridianB6Firmware()) {
        const std::size_t end = record.Address() + sizeof record.data;
        if (end > image.size()) {
            image.resize(end, 0xFF);
        }
        std::copy(std::begin(record.data), std::end(record.data), image.begin() + record.Address());
    }
    return static_cast<std::uint32_t>(crc32(0L, image.data(), static_cast<uInt>(image.size())));
}

void MeridianB6Unit::SetOwnershipToken(std::uint16_t token) {
    std::lock_guard lock(mutex_);
    token_ = token;
}

std::uint16_t MeridianB6Unit::OwnershipToken() const {
    std::lock_guard lock(mutex_);
    return token_;
}

std::uint32_t MeridianB6Unit::FpgaTag() const {
    std::lock_guard lock(mutex_);
    return FpgaTagLocked();
}

std::vector<std::uint16_t> MeridianB6Unit::RecordingOptions() const {
    std::lock_guard lock(mutex_);
    return options_;
}

std::vector<std::vector<std::uint8_t>> MeridianB6Unit::TriggerWrites() const {
    std::lock_guard lock(mutex_);
    return triggerWrites_;
}

std::optional<std::uint32_t> MeridianB6Unit::Command(std::uint16_t value) {
    switch (value) {
    case 32: // reset the capture memory
        ClearCaptureLocked();
        return 0;
    case 8: // stop capturing
        StopCaptureLocked();
        return 0;
    case 2: // stop the stream towards the host
        streamEnabled_ = false;
        return 0;
    case 64: // reset the pipe's FIFO
    case 16: // arm the trigger logic
        return 0;
    case 1: // enable the stream towards the host
        streamEnabled_ = true;
        return 0;
    case 4: // start capturing; the capture logic lives in the FPGA
        if (!fpga_.Configured() || !streamEnabled_) {
            return std::nullopt;
        }
        StartCaptureLocked();
        return 0;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint32_t> MeridianB6Unit::HandleVendorRequest(const SetupPacket& setup,
                                                                 const std::uint8_t* out,
                                                                 std::uint8_t* in,
                                                                 std::uint32_t inCapacity) {
    if (setup.IsIn()) {
        switch (setup.request) {
        case 4:
            return PutLittleEndian(in, inCapacity, HighSpeedLink() ? 1 : 0, 1);
        case 19:
            return PutLittleEndian(
                in, inCapacity, std::min<std::uint64_t>(BufferedBytesLocked() / 8, 0xFFFFFFFFu), 4);
        case 194:
            // A stored CRC counts just for the boot it was written in: once BootCount has moved
            // on, the answer is 0 until 193 stores a new one.
            return PutLittleEndian(in, inCapacity, crcBoot_ == Fx2().BootCount() ? storedCrc_ : 0,
                                   4);
        case 196:
            return PutLittleEndian(in, inCapacity, token_, 2);
        case 242:
            return PutLittleEndian(in, inCapacity, FpgaTagLocked(), 4);
        default:
            return std::nullopt;
        }
    }
    switch (setup.request) {
    case 1:
    case 3:
    case 48:
        return 0;
    case 2:
        return Command(setup.value);
    case 50:
        triggerWrites_.emplace_back(out, out + setup.length);
        return 0;
    case 51:
        options_.push_back(setup.value);
        return 0;
    case 52:
        SeeProbeLocked(out, setup.length);
        return 0;
    case 193:
        // The low half travels in value and the high half in index: 0x5678 and 0x1234 make
        // 0x12345678.
        storedCrc_ = static_cast<std::uint32_t>(setup.value | (setup.index << 16));
        crcBoot_ = Fx2().BootCount();
        return 0;
    case 195:
        token_ = setup.value;
        return 0;
    case 208:
        if (setup.value == 0) {
            StopCaptureLocked();
            fpga_.Clear();
            port_ = FpgaPort::Reset;
            return 0;
        }
        if (setup.value == 1) {
            // An idle port stays idle here: the request succeeds, but 240 is still refused until a
            // 0 has come first.
            if (port_ == FpgaPort::Reset) {
                port_ = FpgaPort::Ready;
            }
            return 0;
        }
        return std::nullopt;
    case 240:
        if (port_ != FpgaPort::Ready) {
            return std::nullopt;
        }
        // An unknown tag still succeeds here but hands over an empty image.
        fpga_.Begin(static_cast<std::uint32_t>(setup.value | (setup.index << 16)) == ImageTag
                        ? firmware::MeridianB6Fpga()
                        : std::span<const std::uint8_t>());
        return 0;
    case 241:
        if (!fpga_.Receive(out, setup.length)) {
            return std::nullopt;
        }
        if (fpga_.Configured()) {
            // The finished load closes the port, so another 240 is refused until 208 has gone
            // through 0 and 1 again.
            port_ = FpgaPort::Idle;
        }
        return 0;
    default:
        return std::nullopt;
    }
}

} // namespace sim
