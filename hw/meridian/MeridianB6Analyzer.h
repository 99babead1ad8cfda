#pragma once

#include "hw/common/AcquisitionEngine.h"
#include "hw/common/AcquisitionFamily.h"
#include "hw/common/TransactionAssembler.h"
#include "hw/meridian/MeridianB6StreamDecoder.h"
#include "hw/meridian/MeridianDeviceB6.h"
#include "hw/meridian/TransferReorder.h"
#include "usbdk/IUsbAnalyzer.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// A USB Meridian B6 unit as an analyzer. Owns the unit's device object while it exists and
// claims the unit with an ownership token while it records, so that a second program refuses
// to record on it. StartRecording checks the driver, loads firmware and FPGA image, writes the
// trigger record when one is in use and starts the acquisition thread, which sends the
// recording options and decodes the capture stream into the recording's sink. Created by
// MeridianB6AnalyzerFactory.
class MeridianB6Analyzer : public usbdk::IUsbAnalyzer, private AcquisitionFamily {
public:
    // Bytes of the unit's capture memory.
    static constexpr std::uint32_t CaptureMemoryBytes = 0x40000000;
    // The probe is written this many times at most, the first 20 s of a recording.
    static constexpr std::uint32_t MaxProbeCount = 40;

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
    // True once the recording thread has ended (by itself or when stopped) and until the next
    // StartRecording.
    bool HasAcquisitionEnded() const { return engine_.HasEnded(); }
    // How long StopRecording waits for the recording thread (5000 ms unless set).
    void SetStopWaitMs(std::uint32_t milliseconds) { engine_.SetStopWaitMs(milliseconds); }

private:
    // The family-C steps of the shared acquisition loop, run on the acquisition thread.
    FamilyDevice& AcquisitionDevice() override { return device_; }
    void PrepareCapture() override;
    void StartCapture() override;
    void WriteProbe() override;
    bool DecodeTransfer(std::uint32_t bufferIndex, const std::uint8_t* bytes,
                        std::uint32_t count) override;
    void SendEndRequests() override;
    const wchar_t* UnexpectedExceptionText() const override;
    // Decodes one transfer in posting order; reports the decoder's status when it ends.
    bool DecodeInOrder(const std::uint8_t* bytes, std::uint32_t count);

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
    TransactionAssembler assembler_;
    // Acquisition thread only: the decoder of the current recording, the reordering of the
    // completed reads and the number of probes written.
    std::optional<MeridianB6StreamDecoder> decoder_;
    TransferReorder reorder_;
    std::uint32_t probeCount_ = 0;
    // Last: its destructor ends a thread that still uses the members above.
    AcquisitionEngine engine_{*this};
};
