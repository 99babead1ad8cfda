#pragma once

#include "hw/common/TransactionAssembler.h"
#include "hw/meridian/MeridianB2StreamDecoder.h"
#include "hw/meridian/MeridianDeviceB2.h"
#include "platform/AutoResetEvent.h"
#include "platform/Thread.h"
#include "usbdk/IUsbAnalyzer.h"

#include <cstdint>
#include <string>

// A USB Meridian B2 unit as an analyzer. Owns the unit's device object while it exists;
// StartRecording checks the driver, loads firmware and FPGA image, writes the trigger record
// when one is in use and starts the acquisition thread, which decodes the capture stream into
// the recording's sink. Created by MeridianB2AnalyzerFactory.
class MeridianB2Analyzer : public usbdk::IUsbAnalyzer {
public:
    // Bytes of the unit's capture memory.
    static constexpr std::uint32_t CaptureMemoryBytes = 16777208;
    static constexpr std::uint32_t StopTimeoutMs = 5000;

    // Opens the unit; throws std::runtime_error "Unable to open the specified device." when it
    // cannot be opened.
    explicit MeridianB2Analyzer(const std::wstring& devicePath);
    ~MeridianB2Analyzer() override;

    void StartRecording(usbdk::IUsbElementSink* pElmentSink, usbdk::StatusCallback callback,
                        void* context) override;
    void StopRecording() override;
    void HaltCapture() override;
    std::uint8_t GetBufferUsage() override;
    std::int32_t LoadTriggerFile(const wchar_t* path) override;
    std::wstring GetVendorName() override;
    std::wstring GetProductName() override;
    std::wstring GetSerialNumber() override;

private:
    std::uint32_t AcquisitionThread();
    void Report(usbdk::AnalyzerStatus status, const wchar_t* detail);

    MeridianDeviceB2 device_;
    usbdk::IUsbElementSink* sink_ = nullptr;
    usbdk::StatusCallback callback_ = nullptr;
    void* context_ = nullptr;
    // The assembler comes before the decoder, which holds a reference to it.
    TransactionAssembler assembler_;
    MeridianB2StreamDecoder decoder_{assembler_};
    platform::Thread thread_;
    platform::AutoResetEvent stopEvent_;
};
