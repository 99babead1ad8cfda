/*
 * Prepares the unit on the caller's thread, then leaves the capture loop to the acquisition
 * engine. The engine calls the private capture steps on its own thread, where bytes pass through
 * the decoder and the assembler to the sink. Start and stop enclose that thread: assembler, sink
 * and decoder are set up before it starts, and assembler and sink are closed after the engine is
 * stopped. Device access that can coincide with a recording, such as reading the buffer level,
 * goes through the engine's WithDevice.
 */
#include "hw/meridian/MeridianB2Analyzer.h"

#include "hw/common/CPnpException.h"
#include "hw/common/DriverVersion.h"
#include "hw/common/HostControllerProbe.h"
#include "hw/meridian/BufferUsagePercent.h"
#include "hw/meridian/MeridianB2Loading.h"
#include "hw/trigger/TriggerConfiguration.h"
#include "hw/trigger/TriggerEncoding.h"
#include "hw/trigger/TriggerWrite.h"

#include <stdexcept>

namespace {

constexpr const wchar_t* NotHighSpeedText =
    L"Analyzer is not connected on a high speed USB link and may not operate properly with some "
    L"devices.\nPlease read our Getting Started Guide.";

} // namespace

MeridianB2Analyzer::MeridianB2Analyzer(const std::wstring& devicePath) {
    device_.OpenForAnalyzer(devicePath);
}

MeridianB2Analyzer::~MeridianB2Analyzer() {
    // Stopping still calls the sink, so the sink must stay valid until the recording is stopped,
    // at the latest here.
    StopRecording();
}

void MeridianB2Analyzer::StartRecording(usbdk::IUsbElementSink* pElmentSink,
                                        usbdk::StatusCallback callback, void* context) {
    if (pElmentSink == nullptr) {
        throw std::invalid_argument("pElmentSink must not be NULL.");
    }
    // A running thread owns the device object until its end: a new start is refused without
    // touching it.
    if (engine_.IsThreadRunning()) {
        throw std::logic_error("The acquisition was already running.");
    }
    device_.EnsureOpen();
    if (engine_.IsStarted()) {
        throw std::logic_error("The acquisition was already running.");
    }
    // Stored before the checks below, since Report uses both for the link-speed warning.
    callback_ = callback;
    context_ = context;
    sink_ = pElmentSink;

    CheckDriverVersion(device_, MeridianDeviceB2::ExpectedDriverVersion,
                       MeridianDeviceB2::DriverName);
    LoadMeridianB2Images(device_);
    // The write follows the image load because the same test made the loader put the trigger FPGA
    // image in place.
    if (IsTriggerInUse(CurrentTriggerConfiguration)) {
        WriteTriggerConfiguration(device_.Control(), TriggerFamily::MeridianB2,
                                  CurrentTriggerConfiguration);
    }
    // A slower link is only reported; the recording still starts.
    if (!device_.IsHighSpeedLink()) {
        Report(usbdk::AnalyzerStatus::Warning, NotHighSpeedText);
    }

    assembler_.BeginRecording(sink_);
    sink_->Start();
    // The decoder gets the engine's own callback and context, not the caller's; that pair goes to
    // engine_.Start.
    decoder_.PrepareRecording(sink_, AcquisitionEngine::ThreadCallback(), engine_.ThreadContext(),
                              &device_);
    if (!engine_.Start(callback_, context_)) {
        throw std::runtime_error("Thread creation failed.");
    }
}

void MeridianB2Analyzer::StopRecording() {
    // A repeated call, or destruction without a recording, ends here, before a null sink_ could be
    // used.
    if (!engine_.IsRecording()) {
        return;
    }
    // The unit is told to stop first, then the thread is ended, and only then are assembler and
    // sink closed. Closing them earlier would let the thread deliver into a finished recording.
    engine_.SendStopRequests([this] {
        device_.StopCapture();
        device_.FinishStop();
    });
    engine_.Stop();
    assembler_.EndRecording();
    sink_->Stop();
}

void MeridianB2Analyzer::HaltCapture() {
    engine_.WithDevice([this] {
        try {
            device_.StopCapture();
        } catch (const CPnpException&) {
        }
    });
}

std::uint8_t MeridianB2Analyzer::GetBufferUsage() {
    return engine_.WithDevice([this]() -> std::uint8_t {
        try {
            // A level of 4194302 bytes, a quarter of the capacity, gives 25.
            return BufferUsagePercent(device_.ReadBufferLevel(), CaptureMemoryBytes);
        } catch (const CPnpException&) {
            // A failed read looks the same to the caller as an empty memory.
            return 0;
        }
    });
}

std::int32_t MeridianB2Analyzer::LoadTriggerFile(const wchar_t* path) {
    return engine_.WithDevice(
        [&] { return ::LoadTriggerFile(device_.Control(), TriggerFamily::MeridianB2, path); });
}

std::wstring MeridianB2Analyzer::GetVendorName() {
    return device_.GetVendorName();
}

std::wstring MeridianB2Analyzer::GetProductName() {
    return device_.GetProductName();
}

std::wstring MeridianB2Analyzer::GetSerialNumber() {
    return device_.GetSerialNumber();
}

void MeridianB2Analyzer::Report(usbdk::AnalyzerStatus status, const wchar_t* detail) {
    if (callback_ != nullptr) {
        callback_(status, context_, detail);
    }
}

void MeridianB2Analyzer::PrepareCapture() {
    // Pending transfers are cancelled before the pipe is reset, and the unit is prepared last,
    // once the pipe is idle.
    device_.DataIn().CancelPending();
    device_.DataIn().ResetPipe();
    device_.PrepareCapture();
}

void MeridianB2Analyzer::StartCapture() {
    device_.StartCapture();
}

void MeridianB2Analyzer::WriteProbe() {
    device_.WriteProbe(HostControllerProbe::Pattern().data());
}

bool MeridianB2Analyzer::DecodeTransfer(std::uint32_t, const std::uint8_t* bytes,
                                        std::uint32_t count) {
    return decoder_.DecodeTransfer(bytes, count);
}

void MeridianB2Analyzer::SendEndRequests() {
    // Sends the stop request alone; FinishStop belongs to StopRecording.
    device_.StopCapture();
}

const wchar_t* MeridianB2Analyzer::UnexpectedExceptionText() const {
    return L"An unhandled exception was throw in the analyzis thread.";
}
