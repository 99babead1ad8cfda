#pragma once

// The arrays written by ImageGenerator into the build tree. Internal to firmware/.

#include "firmware/FirmwareImages.h"

#include <cstdint>

namespace firmware::data {

extern const FirmwareRecord kKestrelA1Firmware[79];
extern const std::uint8_t kKestrelA1Fpga[69900];
extern const FirmwareRecord kMeridianB2Firmware[95];
extern const std::uint8_t kMeridianB2FpgaTrigger[180252];
extern const std::uint8_t kMeridianB2FpgaStandard[180252];
extern const FirmwareRecord kMeridianB6Firmware[124];
extern const std::uint8_t kMeridianB6Fpga[651848];

} // namespace firmware::data
