#pragma once

// The bus speed at which a packet travelled.

#include <cstdint>

namespace usbdk {

enum class UsbSpeed : std::uint8_t {
    Low = 0,    // 1.5 Mb/s
    LowPre = 1, // low speed announced by a PRE packet on a full-speed segment
    Full = 2,   // 12 Mb/s
    High = 3,   // 480 Mb/s
    NotSet = 255,
};

} // namespace usbdk
