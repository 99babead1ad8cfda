#pragma once

#include "hw/common/AcquisitionEngine.h"
#include "hw/common/AcquisitionFamily.h"
#include "hw/common/TransactionAssembler.h"
#include "hw/meridian/MeridianB2StreamDecoder.h"
#include "hw/meridian/MeridianDeviceB2.h"
#include "usbdk/IUsbAnalyzer.h"

#include <cstdint>
#include <string>

// A USB Meridian B2 unit as an analyzer. Owns the unit's device object while it exists;
// StartRecording checks the driver, loads firmware and FPGA image, writes the trigger record
// when one is in use and starts the acquisition thread, which decodes the capture stream into
// the recording's sink. Created by MeridianB2AnalyzerFactory.
class MeridianB2Analyzer : public usbdk::IUsbAnalyzer, private AcquisitionFamily {
public:
    // Bytes of the unit's capture memory.
    static constexpr std::uint32_t CaptureMemoryBytes = 16777208;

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

    // True once the recording thread has ended (by itself or when stopped) and until the next
    // StartRecording.
    bool HasAcquisitionEnded() const { return engine_.HasEnded(); }
    // How long StopRecording waits for the recording thread (5000 ms unless set).
    void SetStopWaitMs(std::uint32_t milliseconds) { engine_.SetStopWaitMs(milliseconds); }

private:
    // The family-B steps of the shared acquisition loop, run on the acquisition thread.
    FamilyDevice& AcquisitionDevice() override { return device_; }
    void PrepareCapture() override;
    void StartCapture() override;
    void WriteProbe() override;
    bool DecodeTransfer(std::uint32_t bufferIndex, const std::uint8_t* bytes,
                        std::uint32_t count) override;
    void SendEndRequests() override;
    const wchar_t* UnexpectedExceptionText() const override;

    void Report(usbdk::AnalyzerStatus status, const wchar_t* detail);

    MeridianDeviceB2 device_;
    usbdk::IUsbElementSink* sink_ = nullptr;
    usbdk::StatusCallback callback_ = nullptr;
    void* context_ = nullptr;
    // The assembler comes before the decoder, which holds a reference to it.
    TransactionAssembler assembler_;
    MeridianB2StreamDecoder decoder_{assembler_};
    // Last: its destructor ends a thread that still uses the members above.
    AcquisitionEngine engine_{*this};
};
