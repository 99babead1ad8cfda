#pragma once

#include <cstddef>
#include <cstdint>

class KestrelDeviceA1;

// Firmware and FPGA loading of the USB Kestrel A1 at recording start.

// Result of LoadFpga when the FPGA does not report itself configured after the load.
inline constexpr std::int32_t FpgaNotConfigured = static_cast<std::int32_t>(0x80070001u);

// Family-A FPGA protocol: begin, the image in chunks of 4096 bytes, then the check.
// 0 on success, FpgaNotConfigured, or the result code of a device error.
std::int32_t LoadFpga(KestrelDeviceA1& device, const std::uint8_t* image, std::size_t length);

// LoadFirmware with the stored family-A firmware and identification words 45301 and 259.
std::int32_t LoadKestrelA1Firmware(KestrelDeviceA1& device);

// The loading steps of a recording start: the firmware when the unit does not run it, then
// the FPGA image only when the firmware has just been loaded. Throws std::runtime_error
// "Failed to program Firmware." or "Failed to program Field Programmable Gate Array.".
void LoadKestrelA1Images(KestrelDeviceA1& device);
