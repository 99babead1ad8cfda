#pragma once

#include "hw/common/TransactionAssembler.h"
#include "hw/meridian/MeridianDeviceB6.h"
#include "platform/AutoResetEvent.h"
#include "platform/Thread.h"
#include "usbdk/IUsbAnalyzer.h"

#include <atomic>
#include <cstdint>
#include <string>

// A USB Meridian B6 unit as an analyzer. Owns the unit's device object while it exists and
// claims the unit with an ownership token while it records, so that a second program refuses
// to record on it. StartRecording checks the driver, loads firmware and FPGA image, writes the
// trigger record when one is in use and starts the acquisition thread, which sends the
// recording options and decodes the capture stream into the recording's sink. Created by
// MeridianB6AnalyzerFactory.
class MeridianB6Analyzer : public usbdk::IUsbAnalyzer {
public:
    // Bytes of the unit's capture memory.
    static constexpr std::uint32_t CaptureMemoryBytes = 0x40000000;
    static constexpr std::uint32_t StopTimeoutMs = 5000;

    // Opens the unit; throws std::runtime_error "Unable to open the specified device." when it
    // cannot be opened.
    explicit MeridianB6Analyzer(const std::wstring& devicePath);
    ~MeridianB6Analyzer() override;

    void StartRecording(usbdk::IUsbElementSink* pElmentSink, usbdk::StatusCallback callback,
                        void* context) override;
    void StopRecording() override;
    void HaltCapture() override;
    std::uint8_t GetBufferUsage() override;
    std::int32_t LoadTriggerFile(const wchar_t* path) override;
    std::wstring GetVendorName() override;
    std::wstring GetProductName() override;
    std::wstring GetSerialNumber() override;

    // The token this analyzer wrote into the unit; 0 when it holds none.
    std::uint16_t GetOwnershipToken() const { return token_.load(); }

private:
    std::uint32_t AcquisitionThread();
    // Writes 0 into the unit when it still holds this analyzer's token; forgets the token.
    void ReleaseToken();
    void Report(usbdk::AnalyzerStatus status, const wchar_t* detail);

    MeridianDeviceB6 device_;
    // Written by StartRecording and cleared by StopRecording on the application's thread,
    // cleared by the acquisition thread at its end.
    std::atomic<std::uint16_t> token_{0};
    usbdk::IUsbElementSink* sink_ = nullptr;
    usbdk::StatusCallback callback_ = nullptr;
    void* context_ = nullptr;
    platform::Thread thread_;
    platform::AutoResetEvent stopEvent_;
    TransactionAssembler assembler_;
};
