#pragma once

// The bus speed an event states: capture-start and speed-change events set the speed of the
// packets that follow them.

#include <optional>

#include "capture/PcapFormat.h"
#include "usbdk/UsbSpeed.h"

namespace capture {

// The speed set by the event; NotSet for the automatic ones (the speed is no longer known);
// nullopt for events that say nothing about the speed.
std::optional<usbdk::UsbSpeed> SpeedOfEvent(BusEventCode code);

} // namespace capture
