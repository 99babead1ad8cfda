#include "hw/kestrel/KestrelA1Analyzer.h"

#include "hw/common/CPnpException.h"
#include "hw/common/DriverVersion.h"
#include "hw/kestrel/KestrelA1Loading.h"
#include "hw/kestrel/KestrelA1ProbePattern.h"

#include <stdexcept>

KestrelA1Analyzer::KestrelA1Analyzer(const std::wstring& devicePath) {
    device_.OpenForAnalyzer(devicePath);
}

KestrelA1Analyzer::~KestrelA1Analyzer() {
    // A thread that outlived StopRecording's wait is joined by the engine, the last member,
    // before the rest goes away; the closed gate keeps it off the assembler and the sink.
    StopRecording();
}

void KestrelA1Analyzer::StartRecording(usbdk::IUsbElementSink* pElmentSink,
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
    callback_ = callback;
    context_ = context;
    sink_ = pElmentSink;

    CheckDriverVersion(device_, KestrelDeviceA1::ExpectedDriverVersion,
                       KestrelDeviceA1::DriverName);
    LoadKestrelA1Images(device_);
    if (!device_.IsHighSpeedLink() && callback_ != nullptr) {
        callback_(usbdk::AnalyzerStatus::Warning, context_, NotHighSpeedWarning);
    }

    assembler_.BeginRecording(sink_);
    sink_->Start();
    decoder_.PrepareRecording(sink_, AcquisitionEngine::ThreadCallback(), engine_.ThreadContext(),
                              &device_);
    if (!engine_.Start(callback_, context_)) {
        throw std::runtime_error("Thread creation failed.");
    }
}

void KestrelA1Analyzer::StopRecording() {
    if (!engine_.IsRecording()) {
        return;
    }
    engine_.SendStopRequests([this] {
        device_.StopCapture();
        device_.EndCapture();
    });
    engine_.Stop();
    assembler_.EndRecording();
    sink_->Stop();
}

void KestrelA1Analyzer::HaltCapture() {
    engine_.WithDevice([this] {
        try {
            device_.StopCapture();
        } catch (const CPnpException&) {
            // Halting is a request only; a unit that cannot take it has stopped anyway.
        }
    });
}

std::uint8_t KestrelA1Analyzer::GetBufferUsage() {
    return 0;
}

std::int32_t KestrelA1Analyzer::LoadTriggerFile(const wchar_t*) {
    return 0;
}

std::wstring KestrelA1Analyzer::GetVendorName() {
    return device_.GetVendorName();
}

std::wstring KestrelA1Analyzer::GetProductName() {
    return device_.GetProductName();
}

std::wstring KestrelA1Analyzer::GetSerialNumber() {
    return device_.GetSerialNumber();
}

void KestrelA1Analyzer::PrepareCapture() {
    device_.StopCapture();
}

void KestrelA1Analyzer::StartCapture() {
    device_.StartCapture();
}

void KestrelA1Analyzer::WriteProbe() {
    device_.WriteProbe(KestrelA1ProbePattern.data());
}

bool KestrelA1Analyzer::DecodeTransfer(std::uint32_t, const std::uint8_t* bytes,
                                       std::uint32_t count) {
    return decoder_.DecodeTransfer(bytes, count);
}

void KestrelA1Analyzer::SendEndRequests() {
    device_.StopCapture();
    device_.EndCapture();
}
