#pragma once

// A live analyzer: records into a sink on its own recording thread and reports trouble through
// a status callback. Created by its factory with count 1.

#include <cstdint>
#include <string>

#include "usbdk/IUsbElementSink.h"
#include "usbdk/RefCount.h"
#include "usbdk/StatusCallback.h"

namespace usbdk {

class IUsbAnalyzer : public RefCount {
public:
    ~IUsbAnalyzer() override;

    // Calls pElmentSink->Start() once and starts the recording thread; failures are thrown.
    virtual void StartRecording(IUsbElementSink* pElmentSink, StatusCallback callback,
                                void* context) = 0;
    // Ends the recording and calls Stop() of the sink once; does nothing when not recording.
    virtual void StopRecording() = 0;
    // Sends only the hardware's stop-capture command.
    virtual void HaltCapture() = 0;
    // Fill level of the analyzer's capture memory in percent (0-100).
    virtual std::uint8_t GetBufferUsage() = 0;
    // Loads a trigger description file (null: the inactive default) into the hardware;
    // 0 on success, else the device error code.
    virtual std::int32_t LoadTriggerFile(const wchar_t* path) = 0;
    virtual std::wstring GetVendorName() = 0;
    virtual std::wstring GetProductName() = 0;
    virtual std::wstring GetSerialNumber() = 0;
};

} // namespace usbdk
