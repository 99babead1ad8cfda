#pragma once

// How a recording analyzer reports trouble: the status code, the context given to
// StartRecording, and a detail text or null. Called on the starting thread or the recording
// thread.

#include "usbdk/AnalyzerStatus.h"

namespace usbdk {

using StatusCallback = void (*)(AnalyzerStatus code, void* context, const wchar_t* detail);

} // namespace usbdk
