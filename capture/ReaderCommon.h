#pragma once

// What the pcap and pcapng readers share beside the public reader interface.

#include <cstdint>
#include <string>

#include "usbdk/UsbSpeed.h"

namespace capture {

// Largest packet record the readers hold in memory; a USB packet is at most 1027 bytes, this
// leaves room for damaged or oversized ones and matches the usual snap length.
inline constexpr std::uint32_t MaxRecordBytes = 262144;

// "a host-side URB capture (link type 220, ...); Lattice needs bus-level USB packets (...)".
std::string NotBusLevelReason(std::uint32_t linkType);

// The speed a link type states: Low, Full, High for 293/294/295, NotSet otherwise.
usbdk::UsbSpeed SpeedOfLinkType(std::uint32_t linkType);

} // namespace capture
