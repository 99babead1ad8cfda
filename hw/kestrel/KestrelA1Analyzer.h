#pragma once

// The USB Kestrel A1 analyzer: owns its unit's device object, the decoder of its capture
// stream, the transaction assembler and the acquisition engine that runs the recording
// thread. Created by KestrelA1AnalyzerFactory; the application records through it.

#include "hw/common/AcquisitionEngine.h"
#include "hw/common/AcquisitionFamily.h"
#include "hw/common/TransactionAssembler.h"
#include "hw/kestrel/KestrelA1StreamDecoder.h"
#include "hw/kestrel/KestrelDeviceA1.h"
#include "usbdk/IUsbAnalyzer.h"

#include <cstdint>
#include <string>

class KestrelA1Analyzer : public usbdk::IUsbAnalyzer, private AcquisitionFamily {
public:
    static constexpr const wchar_t* NotHighSpeedWarning =
        L"Analyzer is not connected on a high speed USB link and may not operate properly with "
        L"some devices.\nPlease read our Getting Started Guide.";
    static constexpr const wchar_t* UnhandledExceptionText =
        L"an unhandled exception was throw in the analyzis thread.";

    // Opens the unit under devicePath; throws std::runtime_error "Unable to open the specified
    // device." when it cannot be opened (a CPnpException of the pipe passes through).
    explicit KestrelA1Analyzer(const std::wstring& devicePath);
    ~KestrelA1Analyzer() override;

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
    // The family-A steps of the acquisition loop.
    FamilyDevice& AcquisitionDevice() override { return device_; }
    void PrepareCapture() override;
    void StartCapture() override;
    void WriteProbe() override;
    bool DecodeTransfer(std::uint32_t bufferIndex, const std::uint8_t* bytes,
                        std::uint32_t count) override;
    void SendEndRequests() override;
    const wchar_t* UnexpectedExceptionText() const override { return UnhandledExceptionText; }

    KestrelDeviceA1 device_;
    usbdk::IUsbElementSink* sink_ = nullptr;
    usbdk::StatusCallback callback_ = nullptr;
    void* context_ = nullptr;
    TransactionAssembler assembler_;
    KestrelA1StreamDecoder decoder_{assembler_};
    // Last: its thread uses everything above and is joined first on destruction.
    AcquisitionEngine engine_{*this};
};
