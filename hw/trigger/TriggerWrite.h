// Writes a trigger record to a USB Meridian unit through its control channel, and the
// LoadTriggerFile operation of the two analyzer families built on it. Device failures come
// back as the error code instead of an exception.
#pragma once

#include "hw/common/DeviceChannel.h"
#include "hw/trigger/TriggerConfiguration.h"

#include <cstdint>

enum class TriggerFamily {
    MeridianB2, // request 9, sent twice with the same payload
    MeridianB6, // request 50, sent once
};

// Encodes `record` and sends the payload with the family's request(s). 0 on success,
// otherwise the system error code of the first failing request; a failure ends the write,
// so family B's second request is not sent after a failed first one.
std::int32_t WriteTriggerConfiguration(DeviceChannel& control, TriggerFamily family,
                                       const TriggerConfiguration& record);

// Reads the trigger configuration file at `path` (may be null) into a default record and
// writes it at once; a file that cannot be read writes the default payload. The parsed
// record is not kept.
std::int32_t LoadTriggerFile(DeviceChannel& control, TriggerFamily family, const wchar_t* path);
