#pragma once

// Family: the three analyzer families the simulated lab can plug, and what is fixed per
// family: interface class, identity, expected driver version and capture memory size.

#include "usbdk/Guid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

enum class Family { KestrelA1, MeridianB2, MeridianB6 };

struct FamilyTraits {
    const char* optionName;        // as written after --unit
    usbdk::Guid interfaceClass;    // the device interface class the unit publishes
    const wchar_t* product;        // product string once the firmware runs
    std::uint16_t productId;       // idProduct once the firmware runs
    std::uint64_t driverVersion;   // the driver version the family's host code expects
    std::uint64_t captureCapacity; // bytes of capture memory
    std::uint32_t transferUnit;    // every read completes with a multiple of these bytes
    bool hasDataOut;               // publishes a "DATAOUT" endpoint
};

const FamilyTraits& TraitsOf(Family family);
std::optional<Family> FamilyFromName(std::string_view name);

inline constexpr const wchar_t* kVendorName = L"Quillon";
inline constexpr std::uint16_t kVendorId = 0xF055;
// idProduct of a controller that runs no firmware.
inline constexpr std::uint16_t kBareProductId = 0x00F2;

} // namespace sim
