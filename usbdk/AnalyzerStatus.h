#pragma once

// Codes an analyzer reports through its StatusCallback.

#include <cstdint>

namespace usbdk {

enum class AnalyzerStatus : std::int32_t {
    NoError = 0,
    Overflow = 1,            // data lost because it was not read fast enough
    SameHostController = 2,  // analyzer and device under test share one host controller
    FatalError = 3,          // the recording thread ended on an error; detail is the error text
    ProhibitedOperation = 4, // an operation that is not allowed was attempted
    OutOfMemory = 5,         // the recording cannot continue for lack of memory
    Reserved = 6,            // never reported
    Warning = 7,             // detail says which condition
};

} // namespace usbdk
