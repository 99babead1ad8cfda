#pragma once

// The kind codes of the eleven element classes.

#include <cstdint>

namespace usbdk {

enum class UsbElementKind : std::int32_t {
    Packet = 0,
    StartOfFrame = 1,
    Transaction = 2,
    SplitTransaction = 3,
    ExtendedTransaction = 4,
    Reset = 5,
    Suspend = 6,
    KeepAlive = 7,
    Power = 8,
    HighSpeedHandshake = 9,
    SingleEndedOne = 10,
};

inline constexpr std::uint32_t UsbElementKindCount = 11;

} // namespace usbdk
