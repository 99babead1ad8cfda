#pragma once

// The packet codec in one include: PID table and categories, CRCs, checks, builders.

#include "usbdk/PacketBuilders.h"
#include "usbdk/PacketCategory.h"
#include "usbdk/PacketCheck.h"
#include "usbdk/UsbCrc.h"
#include "usbdk/UsbPacket.h"
#include "usbdk/UsbPid.h"
