#pragma once

// SimUnit: one simulated analyzer unit behind the simulated driver. It answers the six
// driver requests from its state, runs its EZ-USB FX2 controller, keeps its capture memory
// between the captured bus and the "DATAIN" reads, and completes posted reads in posting
// order. The family classes add their vendor requests, FPGA and capture engine.
//
// Every public operation may be called from any thread; one lock guards the whole unit.
// Reads complete with the lock held, onto the platform's completion objects, which never
// call back into the unit.

#include "platform/DeviceDriver.h"
#include "sim/CaptureMemory.h"
#include "sim/CaptureStream.h"
#include "sim/Fx2Controller.h"
#include "sim/RecordedRequest.h"
#include "sim/SetupPacket.h"
#include "sim/UnitConfig.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

enum class Endpoint { Device, StdUsb, DataIn, DataOut };

class SimUnit {
public:
    // How many of the latest driver requests the unit keeps for inspection.
    static constexpr std::size_t MaxRecordedRequests = 4096;

    SimUnit(const UnitConfig& config, std::wstring devicePath,
            std::unique_ptr<CaptureStream> stream);
    virtual ~SimUnit();
    SimUnit(const SimUnit&) = delete;
    SimUnit& operator=(const SimUnit&) = delete;

    Family GetFamily() const { return config_.family; }
    const std::wstring& DevicePath() const { return devicePath_; }
    bool IsPresent() const;
    bool HasEndpoint(Endpoint endpoint) const;

    // --- the driver side, called through the files the lab opens ---
    platform::ErrorCode IoControl(std::uint32_t code, const void* in, std::uint32_t inSize,
                                  void* out, std::uint32_t outSize, std::uint32_t& returned);
    platform::ErrorCode PostRead(const void* owner, Endpoint endpoint,
                                 platform::ReadCompletion& completion, void* buffer,
                                 std::uint32_t size, platform::Overlapped* overlapped);
    void CancelReads(const void* owner);

    // --- fault injection ---
    // The `occurrence`-th vendor request `request` from now (1 = the next) fails with
    // `error`, leaving `usbStatus` as the status of the last failed transfer.
    void FailRequest(std::uint8_t request, unsigned occurrence, platform::ErrorCode error,
                     std::uint32_t usbStatus);
    // The same for a driver request by its I/O control code.
    void FailIoControl(std::uint32_t code, unsigned occurrence, platform::ErrorCode error,
                       std::uint32_t usbStatus);
    // The `occurrence`-th IN transfer of vendor request `request` from now answers at most
    // `bytes` bytes, as a firmware that answers short would.
    void ShortenAnswer(std::uint8_t request, unsigned occurrence, std::uint32_t bytes);
    // The `occurrence`-th read completion from now fails with `error` (no data taken).
    void FailRead(unsigned occurrence, platform::ErrorCode error);
    // The next permutation.size() completions are delivered in this order: the k-th
    // delivered is the permutation[k]-th completed (indices from 0).
    void CompleteReadsOutOfOrder(std::vector<unsigned> permutation);
    // The unit goes away: pending reads fail with 1167, its paths no longer open.
    void Unplug();
    // The unit goes away right after `count` more reads have completed.
    void UnplugAfterReads(unsigned count);
    // The unit goes away as the next vendor request `request` reaches it, which then fails
    // with 1167 like every request after it.
    void UnplugOnRequest(std::uint8_t request);
    // The unit reports an overflow now, as if the host had not read in time.
    void ForceOverflow();
    void SetSameHostController(bool shared);
    void SetDriverVersion(std::uint64_t version);

    // --- inspection ---
    // The latest MaxRecordedRequests driver requests received, oldest first.
    std::vector<RecordedRequest> Requests() const;
    void ClearRequests();
    bool Capturing() const;
    bool Overflowed() const;
    bool FirmwareRunning() const;
    std::uint64_t BufferedBytes() const;
    std::uint64_t ReadsCompleted() const;

protected:
    // A vendor request for the running firmware, with the lock held. OUT data is
    // setup.length bytes at `out`; IN data goes to `in`, which holds `inCapacity` bytes.
    // Returns the number of IN bytes, or nullopt for a stall.
    virtual std::optional<std::uint32_t> HandleVendorRequest(const SetupPacket& setup,
                                                             const std::uint8_t* out,
                                                             std::uint8_t* in,
                                                             std::uint32_t inCapacity) = 0;

    // Capture engine helpers, with the lock held.
    void StartCaptureLocked();
    void StopCaptureLocked();
    void ClearCaptureLocked();
    // The host's probe write: seen on the captured bus when the host controller is shared.
    void SeeProbeLocked(const std::uint8_t* data, std::size_t length);
    void ReportSameHostControllerLocked();
    bool CapturingLocked() const { return capturing_; }
    bool SameHostControllerLocked() const { return sameHostController_; }
    bool HighSpeedLink() const { return config_.highSpeedLink; }
    std::uint64_t BufferedBytesLocked() const { return memory_.Size(); }
    const UnitConfig& Config() const { return config_; }
    Fx2Controller& Fx2() { return fx2_; }

    // Writes `value` little-endian into at most `capacity` bytes; returns the count.
    static std::uint32_t PutLittleEndian(std::uint8_t* in, std::uint32_t capacity,
                                         std::uint64_t value, std::uint32_t size);

    // Stops the pacing thread; each family's destructor calls it first.
    void StopWorker();

    mutable std::mutex mutex_;

private:
    using Clock = std::chrono::steady_clock;

    struct PendingRead {
        const void* owner;
        platform::ReadCompletion* completion;
        std::uint8_t* buffer;
        std::uint32_t size;
        platform::Overlapped* overlapped;
    };
    struct Delivery {
        platform::ReadCompletion* completion;
        platform::Overlapped* overlapped;
        platform::ErrorCode error;
        std::uint32_t bytes;
    };
    struct RequestFault {
        bool vendor;
        std::uint32_t key;
        unsigned remaining;
        platform::ErrorCode error;
        std::uint32_t usbStatus;
    };

    platform::ErrorCode ControlTransferLocked(const std::uint8_t* in, std::uint32_t inSize,
                                              std::uint8_t* out, std::uint32_t outSize,
                                              std::uint32_t& returned);
    std::optional<platform::ErrorCode> TakeFaultLocked(bool vendor, std::uint32_t key);
    std::uint32_t AnswerLimitLocked(std::uint8_t request, std::uint32_t capacity);
    std::uint32_t DeviceDescriptorLocked(std::uint8_t* out, std::uint32_t outSize) const;
    bool StringDescriptorLocked(std::uint16_t index, std::uint16_t language,
                                std::vector<std::uint16_t>& text) const;

    void AdvanceLocked(Clock::time_point now);
    void AppendCapturedLocked(const std::vector<std::uint8_t>& bytes, Clock::time_point now);
    void OverflowLocked(Clock::time_point now);
    void TopUpLocked(std::uint32_t wanted);
    void ServeReadsLocked(Clock::time_point now);
    void DeliverLocked(const PendingRead& read, platform::ErrorCode error, std::uint32_t bytes);
    void FlushHeldLocked();
    void DisconnectLocked();
    void WorkerLoop();

    const UnitConfig config_;
    const std::wstring devicePath_;
    std::unique_ptr<CaptureStream> stream_;
    Fx2Controller fx2_;
    CaptureMemory memory_;
    std::uint64_t driverVersion_;
    bool present_ = true;
    bool sameHostController_;
    std::uint32_t lastUsbStatus_ = 0;

    bool capturing_ = false;
    bool overflowed_ = false;
    Clock::time_point captureStart_{};
    Clock::time_point dataSince_{}; // when the oldest byte now in memory arrived
    std::vector<std::uint8_t> scratch_;
    double fastStep_ = 0.001; // seconds of bus per step in fast pacing

    std::deque<PendingRead> pending_;
    std::vector<RequestFault> requestFaults_;
    std::vector<RequestFault> shortAnswers_;                  // usbStatus holds the byte count
    std::map<std::uint64_t, platform::ErrorCode> readFaults_; // by completion ordinal
    std::uint64_t completionOrdinal_ = 0;                     // completions decided so far
    std::vector<unsigned> permutation_;
    std::vector<Delivery> held_;
    std::optional<std::uint64_t> unplugAfter_; // delivered-read count that unplugs
    std::optional<std::uint8_t> unplugOnRequest_;
    std::uint64_t readsDelivered_ = 0;
    std::deque<RecordedRequest> requests_; // at most MaxRecordedRequests

    std::condition_variable wake_;
    bool stopWorker_ = false;
    std::thread worker_; // real-time pacing only; last member, started in the constructor
};

} // namespace sim
