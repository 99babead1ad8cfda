/*
 * Brings a unit into the state a recording needs, firmware first and FPGA image second. The
 * firmware result steers the second step: a negative value aborts, 0 leads to an FPGA load and a
 * positive value skips it. Device errors during the FPGA transfer are returned as codes, and
 * LoadKestrelA1Images turns negative codes into exceptions.
 */
#include "hw/kestrel/KestrelA1Loading.h"

#include "hw/common/CPnpException.h"
#include "hw/common/LoadFirmware.h"
#include "hw/kestrel/KestrelDeviceA1.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr FirmwareIdentity KestrelA1Firmware{45301, 259};

} // namespace

std::int32_t LoadFpga(KestrelDeviceA1& device, const std::uint8_t* image, std::size_t length) {
    try {
        device.BeginFpgaConfiguration();
        // The last chunk is cut to what remains: 10000 bytes go out as 4096, 4096 and 1808.
        for (std::size_t offset = 0; offset < length; offset += KestrelDeviceA1::FpgaChunkLength) {
            device.WriteFpgaChunk(image + offset,
                                  std::min(KestrelDeviceA1::FpgaChunkLength, length - offset));
        }
    } catch (const CPnpException& e) {
        return e.Result();
    }
    return device.IsFpgaConfigured() ? 0 : FpgaNotConfigured;
}

std::int32_t LoadKestrelA1Firmware(KestrelDeviceA1& device) {
    return LoadFirmware(device, firmware::KestrelA1Firmware(), KestrelA1Firmware,
                        [&device] { return device.ReadFirmwareIdentity(); });
}

void LoadKestrelA1Images(KestrelDeviceA1& device) {
    const std::int32_t loaded = LoadKestrelA1Firmware(device);
    if (loaded < 0) {
        throw std::runtime_error("Failed to program Firmware.");
    }
    const auto fpga = firmware::KestrelA1Fpga();
    if (loaded == 0 && LoadFpga(device, fpga.data(), fpga.size()) < 0) {
        throw std::runtime_error("Failed to program Field Programmable Gate Array.");
    }
}
