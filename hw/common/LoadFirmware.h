#pragma once

#include "firmware/FirmwareImages.h"
#include "hw/common/FirmwareIdentity.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

class FamilyDevice;

// Controller loader request and the address of the controller's CPU control register.
inline constexpr std::uint8_t LoaderRequest = 0xA0;
inline constexpr std::uint16_t CpuControlRegister = 0xE600;

// Result of LoadFirmware when the unit does not identify itself as expected after a load.
inline constexpr std::int32_t FirmwareNotIdentified = static_cast<std::int32_t>(0x80070053u);

// Makes sure the unit's controller runs the firmware of the given load records: when readIdentity
// does not give the expected words, holds the CPU in reset, writes every record, releases the CPU
// and reads the identity again. Returns 1 when the expected firmware already ran (nothing sent), 0
// when it was loaded and identifies itself, a negative result code on failure.
std::int32_t LoadFirmware(FamilyDevice& device, std::span<const firmware::FirmwareRecord> records,
                          FirmwareIdentity expected,
                          const std::function<FirmwareIdentity()>& readIdentity);
