#pragma once

#include <cstddef>
#include <cstdint>

class FirmwareMemoryImage;
class MeridianDeviceB6;

// Firmware and FPGA loading of the USB Meridian B6.

inline constexpr std::uint32_t MeridianB6FpgaTag = 0x58517B74u;

// Result of LoadMeridianB6Fpga when the FPGA does not hold the tag after the load.
inline constexpr std::int32_t B6FpgaTagMismatch = static_cast<std::int32_t>(0x80070001u);

// Makes sure the unit runs the firmware of `image`: nothing is sent when a firmware runs
// and reports the image's CRC-32 (result 1). Otherwise holds the CPU in reset, writes the
// loaded runs of the image (at most 4096 bytes each), releases the CPU and stores the CRC
// in the unit; errors of that last step are ignored (result 0). A device error while
// holding or writing ends the load with its result code.
std::int32_t LoadMeridianB6Firmware(MeridianDeviceB6& device, const FirmwareMemoryImage& image);

// The same with the stored family-C firmware.
std::int32_t LoadMeridianB6Firmware(MeridianDeviceB6& device);

// Loads the FPGA image unless the FPGA already holds its tag (result 1): the tag, the
// image in chunks of 4096 bytes and the tag read back (0, B6FpgaTagMismatch, or the result
// code of a device error).
std::int32_t LoadMeridianB6Fpga(MeridianDeviceB6& device, const std::uint8_t* image,
                                std::size_t length);

// The FPGA step of a recording start: when the FPGA does not hold the stored image's tag,
// the power sequence (208 value 0, 350 ms, 208 value 1, 10 ms), the load and 10 ms; then in
// every case request 1 and 1 ms. A failed load throws std::runtime_error "Failed to program
// Field Programmable Gate Array."; a device error outside the load throws CPnpException.
void RunMeridianB6FpgaStep(MeridianDeviceB6& device);
