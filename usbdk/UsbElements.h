#pragma once

// Every element class, for producers and consumers that handle several kinds.

#include "usbdk/UsbElement.h"
#include "usbdk/UsbElementFactory.h"
#include "usbdk/UsbElementKind.h"
#include "usbdk/UsbExtendedTransactionElement.h"
#include "usbdk/UsbHighSpeedHandshakeElement.h"
#include "usbdk/UsbKeepAliveElement.h"
#include "usbdk/UsbPacketElement.h"
#include "usbdk/UsbPowerElement.h"
#include "usbdk/UsbResetElement.h"
#include "usbdk/UsbSingleEndedOneElement.h"
#include "usbdk/UsbSplitTransactionElement.h"
#include "usbdk/UsbStartOfFrameElement.h"
#include "usbdk/UsbSuspendElement.h"
#include "usbdk/UsbTransactionElement.h"
