/*
 * Runs recordings on one unit with two threads. The caller's thread claims the unit, loads it,
 * writes the trigger record and only then starts the engine; the engine's thread calls back into
 * the hooks that prepare, start, decode and end the capture. Completed reads pass through the
 * reordering to the decoder, which feeds the assembler and the sink. Both threads may release the
 * ownership token, so it is atomic and is taken by exchange.
 */
#include "hw/meridian/MeridianB6Analyzer.h"

#include "hw/common/CPnpException.h"
#include "hw/common/DriverVersion.h"
#include "hw/common/HostControllerProbe.h"
#include "hw/meridian/BufferUsagePercent.h"
#include "hw/meridian/MeridianB6Loading.h"
#include "hw/meridian/RecordingOptions.h"
#include "hw/trigger/TriggerConfiguration.h"
#include "hw/trigger/TriggerEncoding.h"
#include "hw/trigger/TriggerWrite.h"
#include "platform/Sleep.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <stdexcept>

namespace {

constexpr const wchar_t* NotHighSpeedText =
    L"Analyzer is not connected on a high speed USB link and may not operate properly with some "
    L"devices.\nPlease read our Getting Started Guide.";
constexpr const wchar_t* InUseText =
    L"This unit is already used by another application.\nPlease stop the other application and "
    L"try again.";

// A token drawn from a generator seeded with the calendar time in seconds. Never 0: a unit
// holding 0 looks free to every other program.
std::uint16_t DrawOwnershipToken() {
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
    std::uniform_int_distribution<int> values(1, 32767);
    return static_cast<std::uint16_t>(values(generator));
}

} // namespace

MeridianB6Analyzer::MeridianB6Analyzer(const std::wstring& devicePath) {
    device_.OpenForAnalyzer(devicePath);
}

MeridianB6Analyzer::~MeridianB6Analyzer() {
    // Stopping here, while the members still exist, releases the token and stops the sink before
    // anything is destroyed.
    StopRecording();
}

void MeridianB6Analyzer::StartRecording(usbdk::IUsbElementSink* pElmentSink,
                                        usbdk::StatusCallback callback, void* context) {
    // A running thread reads the sink and the callback and owns the device object until its
    // end: while it runs, a new start is refused without touching either. A recording whose
    // thread has ended keeps its sink and callback until StopRecording stops that sink.
    if (!engine_.IsStarted()) {
        callback_ = callback;
        context_ = context;
        sink_ = pElmentSink;
    }
    if (pElmentSink == nullptr) {
        throw std::invalid_argument("pElmentSink must not be NULL.");
    }
    if (engine_.IsThreadRunning()) {
        throw std::logic_error("The acquisition was already running.");
    }
    device_.EnsureOpen();
    // A recording whose thread has ended by itself passes the check above but still counts as
    // started; it needs StopRecording before a new start.
    if (engine_.IsStarted()) {
        throw std::logic_error("The acquisition was already running.");
    }

    std::uint16_t held = 0;
    try {
        held = device_.ReadOwnershipToken();
    } catch (const CPnpException&) {
        // A token that cannot be read counts as free, so the start goes on.
        held = 0;
    }
    if (held != 0) {
        // A unit in use is no exception: the caller learns of it only through the callback, and
        // the engine is not started.
        Report(usbdk::AnalyzerStatus::Warning, InUseText);
        return;
    }

    CheckDriverVersion(device_, MeridianDeviceB6::ExpectedDriverVersion,
                       MeridianDeviceB6::DriverName);
    // Only a negative result is a failure; 1 means the firmware was already running.
    if (LoadMeridianB6Firmware(device_) < 0) {
        throw std::runtime_error("Failed to program Firmware.");
    }
    const std::uint16_t token = DrawOwnershipToken();
    try {
        device_.WriteOwnershipToken(token);
        // Stored only after the write succeeded, so a token other than 0 means the unit accepted
        // the claim. When the write fails, the recording goes on without a claim.
        token_.store(token);
    } catch (const CPnpException&) {
        token_.store(0);
    }
    RunMeridianB6FpgaStep(device_);
    if (IsTriggerInUse(CurrentTriggerConfiguration)) {
        WriteTriggerConfiguration(device_.Control(), TriggerFamily::MeridianB6,
                                  CurrentTriggerConfiguration);
    }
    if (!device_.IsHighSpeedLink()) {
        Report(usbdk::AnalyzerStatus::Warning, NotHighSpeedText);
    }

    // Assembler and sink have to be ready before the thread exists, because decoded transfers go
    // straight into them.
    assembler_.BeginRecording(sink_);
    sink_->Start();
    if (!engine_.Start(callback_, context_)) {
        throw std::runtime_error("Thread creation failed.");
    }
}

void MeridianB6Analyzer::ReleaseToken() {
    // The exchange lets only one thread see the token; the other gets 0 and returns.
    const std::uint16_t mine = token_.exchange(0);
    if (mine == 0) {
        return;
    }
    // The unit is asked first, so that a claim another program has written since is not erased.
    if (device_.ReadOwnershipToken() == mine) {
        device_.WriteOwnershipToken(0);
    }
}

void MeridianB6Analyzer::StopRecording() {
    // Under the device lock the thread cannot close the device meanwhile; it releases the
    // token itself before it closes, so whichever of the two takes the token releases it.
    engine_.WithDevice([this] {
        try {
            ReleaseToken();
        } catch (const CPnpException&) {
            // The unit may be gone; a claim it no longer holds needs no release.
        }
    });
    // Tested only after the release, because a StartRecording that threw after its claim leaves a
    // token in the unit although nothing is recording.
    if (!engine_.IsRecording()) {
        return;
    }
    // The stages end in the direction of the data, so the sink is still open while the assembler
    // finishes.
    engine_.Stop();
    assembler_.EndRecording();
    sink_->Stop();
}

void MeridianB6Analyzer::HaltCapture() {
    engine_.WithDevice([this] {
        try {
            // These are the first two commands of SendEndRequests; the token, the pending
            // transfers and the thread are left alone.
            device_.SendCaptureCommand(8);
            device_.SendCaptureCommand(2);
        } catch (const CPnpException&) {
        }
    });
}

std::uint8_t MeridianB6Analyzer::GetBufferUsage() {
    return engine_.WithDevice([this]() -> std::uint8_t {
        // In 32 bits, a count of 0x20000000 units times 8 would become 0; widened first, it stays
        // 0x100000000 bytes. The memory is full at 0x08000000 units.
        try {
            // Counted in 8-byte units; a count beyond the capacity must not wrap to a small
            // one.
            return BufferUsagePercent(static_cast<std::uint64_t>(device_.ReadBufferUsage()) * 8,
                                      CaptureMemoryBytes);
        } catch (const CPnpException&) {
            return 0;
        }
    });
}

std::int32_t MeridianB6Analyzer::LoadTriggerFile(const wchar_t* path) {
    // Without the leading :: the name would find this member function, which takes only a path.
    return engine_.WithDevice(
        [&] { return ::LoadTriggerFile(device_.Control(), TriggerFamily::MeridianB6, path); });
}

std::wstring MeridianB6Analyzer::GetVendorName() {
    return device_.GetVendorName();
}

std::wstring MeridianB6Analyzer::GetProductName() {
    return device_.GetProductName();
}

std::wstring MeridianB6Analyzer::GetSerialNumber() {
    return device_.GetSerialNumber();
}

void MeridianB6Analyzer::Report(usbdk::AnalyzerStatus status, const wchar_t* detail) {
    if (callback_ != nullptr) {
        callback_(status, context_, detail);
    }
}

void MeridianB6Analyzer::PrepareCapture() {
    // A new decoder for each recording drops the ticks and any unfinished record of the last one.
    decoder_.emplace(assembler_, sink_);
    reorder_.Reset(AcquisitionEngine::ReadCount);
    probeCount_ = 0;
    const bool flyingProbe = ReadFlyingProbeOption();
    const bool dropNakTransactions = ReadDropNakTransactionsOption();

    device_.BeginAcquisition();
    device_.DataIn().CancelPending();
    // The order matters: after 32 come 8, 2 and 64, the same commands that SendEndRequests uses to
    // end a capture, so the start commands follow a stop.
    for (const std::uint16_t command : {32, 8, 2, 64}) {
        device_.SendCaptureCommand(command);
    }
    platform::Sleep(1);
    device_.WriteRecordingOptions(RecordingOptionsRequestValue(flyingProbe, dropNakTransactions));
}

void MeridianB6Analyzer::StartCapture() {
    for (const std::uint16_t command : {1, 16, 4}) {
        device_.SendCaptureCommand(command);
    }
}

void MeridianB6Analyzer::WriteProbe() {
    if (probeCount_ >= MaxProbeCount) {
        return;
    }
    // Counted before the write, so a write that throws uses up one of the attempts too.
    ++probeCount_;
    device_.WriteProbe(HostControllerProbe::Pattern().data());
}

bool MeridianB6Analyzer::DecodeTransfer(std::uint32_t bufferIndex, const std::uint8_t* bytes,
                                        std::uint32_t count) {
    // A record can run across transfers, so the decoder must see them in the order the reads were
    // posted, whatever order they complete in.
    return reorder_.Complete(bufferIndex, bytes, count,
                             [this](const std::uint8_t* data, std::uint32_t length) {
                                 return DecodeInOrder(data, length);
                             });
}

bool MeridianB6Analyzer::DecodeInOrder(const std::uint8_t* bytes, std::uint32_t count) {
    if (decoder_->DecodeTransfer(bytes, count)) {
        return true;
    }
    // A normal end is not reported here; an overflow or a recognised probe is.
    if (decoder_->Status() != usbdk::AnalyzerStatus::NoError) {
        engine_.Report(decoder_->Status(), nullptr);
    }
    return false;
}

void MeridianB6Analyzer::SendEndRequests() {
    device_.SendCaptureCommand(8);
    device_.SendCaptureCommand(2);
    device_.SendCaptureCommand(64);
    device_.DataIn().CancelPending();
    device_.DataOut().CancelPending();
    // Released last, so the unit stays claimed until the capture commands are sent and the pending
    // transfers cancelled.
    ReleaseToken();
}

const wchar_t* MeridianB6Analyzer::UnexpectedExceptionText() const {
    return L"an unhandled exception was throw in the analyzis thread.";
}
