#include "hw/common/AcquisitionEngine.h"

#include "hw/common/CPnpException.h"
#include "hw/common/FamilyDevice.h"
#include "hw/common/MemoryGuard.h"
#include "platform/CompletionPort.h"
#include "platform/DeviceFile.h"
#include "platform/TickCount.h"
#include "usbdk/ElementBatch.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// How long the end sequence waits, in all, for cancelled reads to come back before it gives
// up on them. A read that never comes back keeps its slot and buffer: they are left allocated
// rather than freed under the driver.
constexpr std::uint32_t DrainTimeoutMs = 2000;

// The reads of one run: one slot and one buffer per read, and how many of them the driver
// still holds.
struct ReadSet {
    std::unique_ptr<platform::Overlapped[]> slots;
    std::unique_ptr<std::uint8_t[]> buffers;
    std::uint32_t pending = 0;

    void Allocate() {
        slots = std::make_unique<platform::Overlapped[]>(AcquisitionEngine::ReadCount);
        // Zeroed in one call: an element-wise zeroing of 16 MiB costs a sanitizer build about
        // half a second per recording.
        constexpr std::size_t size =
            std::size_t{AcquisitionEngine::ReadCount} * AcquisitionEngine::ReadLength;
        buffers = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        std::memset(buffers.get(), 0, size);
    }

    std::uint8_t* Buffer(std::uint32_t index) const {
        return buffers.get() + std::size_t{index} * AcquisitionEngine::ReadLength;
    }

    // The index of a completed slot, or ReadCount when it is not one of ours.
    std::uint32_t IndexOf(const platform::Overlapped* slot) const {
        if (!slots || slot == nullptr) {
            return AcquisitionEngine::ReadCount;
        }
        const auto first = reinterpret_cast<std::uintptr_t>(slots.get());
        const auto address = reinterpret_cast<std::uintptr_t>(slot);
        if (address < first) {
            return AcquisitionEngine::ReadCount;
        }
        const std::uintptr_t index = (address - first) / sizeof(platform::Overlapped);
        return index < AcquisitionEngine::ReadCount ? static_cast<std::uint32_t>(index)
                                                    : AcquisitionEngine::ReadCount;
    }

    // Posts the read of buffer index; 997 when it is pending.
    platform::ErrorCode Post(platform::Handle pipe, std::uint32_t index) {
        const platform::ErrorCode error =
            platform::PostRead(pipe, Buffer(index), AcquisitionEngine::ReadLength, &slots[index]);
        if (error == platform::ErrorIoPending) {
            ++pending;
        }
        return error;
    }

    // Takes one completion of ours off the books.
    void Completed(const platform::Completion& completion) {
        if (pending > 0 && IndexOf(completion.overlapped) < AcquisitionEngine::ReadCount) {
            --pending;
        }
    }

    // Waits, bounded, until the driver has given back every pending read.
    void Drain(platform::Handle port) {
        const std::uint32_t start = platform::GetTickCount();
        while (pending > 0 &&
               static_cast<std::uint32_t>(platform::GetTickCount() - start) < DrainTimeoutMs) {
            platform::Completion completion;
            platform::DequeueCompletion(port, AcquisitionEngine::CompletionWaitMs, completion);
            Completed(completion);
        }
    }

    // Frees the slots and buffers unless a read still owns one of them.
    void Free() {
        if (pending > 0) {
            (void)slots.release();
            (void)buffers.release();
            return;
        }
        slots.reset();
        buffers.reset();
    }
};

std::int32_t ToErrorCode(platform::ErrorCode error) {
    return static_cast<std::int32_t>(error);
}

} // namespace

AcquisitionEngine::AcquisitionEngine(AcquisitionFamily& family) : family_(family) {}

AcquisitionEngine::~AcquisitionEngine() {
    Stop(platform::Infinite);
}

bool AcquisitionEngine::Start(usbdk::StatusCallback callback, void* context) {
    if (IsStarted()) {
        return false;
    }
    // A thread that outlived an earlier Stop and has ended since: nothing of it is left to
    // wait for.
    thread_.Join(platform::Infinite);
    gate_.Open(callback, context);
    stopEvent_.Reset();
    recording_ = thread_.Start([this] { return AcquisitionThread(); });
    return recording_;
}

bool AcquisitionEngine::Stop(std::uint32_t timeoutMs) {
    recording_ = false;
    if (!thread_.IsStarted()) {
        return true;
    }
    stopEvent_.Set();
    if (thread_.Join(timeoutMs)) {
        return true;
    }
    gate_.Close();
    return false;
}

void AcquisitionEngine::ReportThroughGate(usbdk::AnalyzerStatus status, void* context,
                                          const wchar_t* detail) {
    static_cast<AcquisitionEngine*>(context)->Report(status, detail);
}

bool AcquisitionEngine::Produce(std::uint32_t index, const std::uint8_t* bytes,
                                std::uint32_t count) {
    if (!gate_.EnterProduce()) {
        return false;
    }
    bool goOn = false;
    try {
        // The elements of one transfer reach the sinks as one batch: the decomposer takes its
        // lock once for them. Inside this section reports are held back until LeaveProduce, so
        // nothing here waits for the GUI thread while the lock is held.
        usbdk::ElementBatch batch;
        goOn = family_.DecodeTransfer(index, bytes, count);
    } catch (...) {
        gate_.LeaveProduce();
        throw;
    }
    gate_.LeaveProduce();
    return goOn;
}

std::uint32_t AcquisitionEngine::AcquisitionThread() {
    FamilyDevice& device = family_.AcquisitionDevice();
    platform::Handle port = platform::InvalidHandle;
    ReadSet reads;
    std::int32_t threadError = 0;
    std::uint32_t lastProbe = 0;
    std::uint32_t lastStopCheck = 0;
    // One fault, one report: a unit that vanishes fails the request in the loop and then the
    // end requests with the same error, which is reported once.
    bool fatalReported = false;
    const auto reportFatal = [&](const CPnpException& e) {
        if (!fatalReported) {
            fatalReported = true;
            Report(usbdk::AnalyzerStatus::FatalError, e.GetMessageText().c_str());
        }
    };

    try {
        family_.PrepareCapture();

        const platform::Handle pipe = device.GetPipeHandle();
        platform::ErrorCode error = platform::CreateCompletionPort(port);
        if (error == platform::ErrorSuccess) {
            error = platform::AssociateWithCompletionPort(port, pipe, CompletionKey);
        }
        if (error != platform::ErrorSuccess) {
            threadError = ToErrorCode(error);
        } else {
            reads.Allocate();
            for (std::uint32_t i = 0; i < ReadCount; ++i) {
                error = reads.Post(pipe, i);
                if (error != platform::ErrorIoPending) {
                    threadError = ToErrorCode(error);
                    break;
                }
            }
        }

        if (threadError == 0) {
            family_.StartCapture();
            for (;;) {
                if (!CheckProcessMemory(MemoryLimitPercent) ||
                    !CheckSystemMemory(MemoryLimitPercent)) {
                    Report(usbdk::AnalyzerStatus::OutOfMemory, nullptr);
                    break;
                }

                platform::Completion completion;
                error = platform::DequeueCompletion(port, CompletionWaitMs, completion);
                reads.Completed(completion);
                if (error == platform::ErrorSuccess) {
                    const std::uint32_t index = reads.IndexOf(completion.overlapped);
                    if (index < ReadCount) {
                        if (!Produce(index, reads.Buffer(index), completion.bytes)) {
                            break;
                        }
                        error = reads.Post(pipe, index);
                        if (error != platform::ErrorIoPending) {
                            threadError = ToErrorCode(error);
                            break;
                        }
                    }
                } else if (error != platform::WaitTimeout) {
                    threadError = ToErrorCode(error);
                    break;
                }

                const std::uint32_t now = platform::GetTickCount();
                if (static_cast<std::uint32_t>(now - lastProbe) >= ProbeIntervalMs) {
                    family_.WriteProbe();
                    lastProbe = now;
                }
                if (static_cast<std::uint32_t>(now - lastStopCheck) >= StopCheckIntervalMs) {
                    if (stopEvent_.Test()) {
                        break;
                    }
                    lastStopCheck = now;
                }
            }
        }
    } catch (const CPnpException& e) {
        reportFatal(e);
        threadError = 0;
    } catch (...) {
        Report(usbdk::AnalyzerStatus::Warning, family_.UnexpectedExceptionText());
        threadError = 0;
    }

    // End sequence. The end requests stop the unit; when they fail, the error of the request
    // is what the user sees, and whatever the loop ended on is dropped.
    try {
        family_.SendEndRequests();
        device.DataIn().CancelPending();
    } catch (const CPnpException& e) {
        reportFatal(e);
        threadError = 0;
    } catch (...) {
        Report(usbdk::AnalyzerStatus::Warning, family_.UnexpectedExceptionText());
        threadError = 0;
    }

    // Closing the device object cancels whatever is still pending, also when the end requests
    // failed before the pipe was cancelled. Every read comes back through the port before its
    // buffer is freed. The application's thread sends its requests under the same lock.
    {
        std::lock_guard lock(deviceMutex_);
        device.Close();
    }
    if (port != platform::InvalidHandle) {
        reads.Drain(port);
        platform::CloseHandle(port);
    }
    reads.Free();

    if (threadError != 0) {
        const std::wstring text = CPnpException(threadError, 0).GetMessageText();
        Report(usbdk::AnalyzerStatus::FatalError, text.c_str());
    }
    return 0;
}
