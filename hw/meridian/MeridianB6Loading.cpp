/*
 * Brings the unit's firmware and FPGA to the stored images and skips a transfer when the unit
 * already reports the matching CRC-32 or tag. The load functions return 0 after loading, 1 when
 * nothing was sent and a negative code on failure, so callers test only the sign. At a recording
 * start the firmware load comes first and the FPGA step follows.
 */
#include "hw/meridian/MeridianB6Loading.h"

#include "firmware/FirmwareImages.h"
#include "hw/common/CPnpException.h"
#include "hw/common/LoadFirmware.h"
#include "hw/meridian/FirmwareMemoryImage.h"
#include "hw/meridian/MeridianDeviceB6.h"
#include "platform/Sleep.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::uint32_t PowerDownMs = 350;
constexpr std::uint32_t SettleMs = 10;
constexpr std::uint32_t FinishMs = 1;

} // namespace

std::int32_t LoadMeridianB6Firmware(MeridianDeviceB6& device, const FirmwareMemoryImage& image) {
    const std::uint32_t crc = image.Crc32();
    if (device.IsFirmwareRunning()) {
        std::uint32_t stored = 0;
        try {
            stored = device.ReadFirmwareCrc();
        } catch (const CPnpException&) {
            stored = 0; // unreadable: load the firmware again
        }
        if (stored == crc) {
            return 1;
        }
    }
    try {
        const std::uint8_t hold = 0x01;
        // The CPU is held first, because it would otherwise run code that is being overwritten.
        device.WriteMemory(CpuControlRegister, &hold, 1);
        const auto& bytes = image.Bytes();
        // Each search starts right behind the last run: after a run at 0 of 4096 bytes it goes on
        // at 4096. A run of length 0 ends the loop.
        for (auto run = image.NextRun(0); run.length != 0;
             run = image.NextRun(run.start + run.length)) {
            device.WriteMemory(static_cast<std::uint16_t>(run.start), bytes.data() + run.start,
                               run.length);
        }
    } catch (const CPnpException& e) {
        return e.Result();
    }
    // The firmware was written: a failed release or CRC store does not fail the load, and a
    // failed release does not keep the CRC from being stored.
    try {
        const std::uint8_t release = 0x00;
        device.WriteMemory(CpuControlRegister, &release, 1);
    } catch (const CPnpException&) {
    }
    try {
        device.StoreFirmwareCrc(crc);
    } catch (const CPnpException&) {
    }
    return 0;
}

std::int32_t LoadMeridianB6Firmware(MeridianDeviceB6& device) {
    // Built once, at the first call, and shared by later ones.
    static const FirmwareMemoryImage image(firmware::MeridianB6Firmware());
    return LoadMeridianB6Firmware(device, image);
}

std::int32_t LoadMeridianB6Fpga(MeridianDeviceB6& device, const std::uint8_t* image,
                                std::size_t length) {
    try {
        if (device.ReadFpgaTag() == MeridianB6FpgaTag) {
            return 1;
        }
        device.AnnounceFpgaTag(MeridianB6FpgaTag);
        // The last chunk may be shorter: 10000 bytes go out as 4096, 4096 and 1808.
        for (std::size_t offset = 0; offset < length; offset += MeridianDeviceB6::FpgaChunkLength) {
            device.WriteFpgaChunk(image + offset,
                                  std::min(MeridianDeviceB6::FpgaChunkLength, length - offset));
        }
        // Only the tag is compared, not the image itself.
        return device.ReadFpgaTag() == MeridianB6FpgaTag ? 0 : B6FpgaTagMismatch;
    } catch (const CPnpException& e) {
        return e.Result();
    }
}

void RunMeridianB6FpgaStep(MeridianDeviceB6& device) {
    if (device.ReadFpgaTag() != MeridianB6FpgaTag) {
        device.SendFpgaSequence(0);
        platform::Sleep(PowerDownMs);
        device.SendFpgaSequence(1);
        platform::Sleep(SettleMs);
        const auto image = firmware::MeridianB6Fpga();
        // A result of 1 passes as well: the load reads the tag again and may find it present.
        if (LoadMeridianB6Fpga(device, image.data(), image.size()) < 0) {
            throw std::runtime_error("Failed to program Field Programmable Gate Array.");
        }
        platform::Sleep(SettleMs);
    }
    device.FinishFpgaStep();
    platform::Sleep(FinishMs);
}
