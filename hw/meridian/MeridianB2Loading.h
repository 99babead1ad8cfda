#pragma once

#include <cstddef>
#include <cstdint>

class MeridianDeviceB2;

// Firmware and FPGA loading of the USB Meridian B2 at recording start.

// FPGA image tags: the trigger-capable and the standard image.
inline constexpr std::uint32_t MeridianB2TriggerFpgaTag = 0xA4665E22u;
inline constexpr std::uint32_t MeridianB2StandardFpgaTag = 0x80870617u;

// Result of LoadTaggedFpga when the FPGA does not hold the image's tag after the load.
inline constexpr std::int32_t FpgaTagMismatch = static_cast<std::int32_t>(0x80070001u);

// LoadFirmware with the stored family-B firmware and version words 14166 and 528.
std::int32_t LoadMeridianB2Firmware(MeridianDeviceB2& device);

// Loads a tagged FPGA image: unless forced, nothing is sent when the FPGA already holds
// the tag (result 1); otherwise the tag, the image in chunks of 4096 bytes and the check
// of the tag read back (0, FpgaTagMismatch, or the result code of a device error).
std::int32_t LoadTaggedFpga(MeridianDeviceB2& device, const std::uint8_t* image, std::size_t length,
                            std::uint32_t tag, bool forced);

// The FPGA image choice: the trigger-capable image, always sent, when a trigger is in
// use; else the standard image, sent only when the FPGA does not hold it.
std::int32_t LoadMeridianB2Fpga(MeridianDeviceB2& device, bool triggerInUse);

// The loading steps of a recording start: the firmware when the unit does not run it,
// then in every case the FPGA image chosen by whether the current trigger record is in
// use. Throws std::runtime_error "Failed to program Firmware." or "Failed to program Field
// Programmable Gate Array.".
void LoadMeridianB2Images(MeridianDeviceB2& device);
