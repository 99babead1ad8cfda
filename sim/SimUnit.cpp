/*
 * Simulates the driver and capture side of a USB unit, with one mutex guarding the state that
 * requests, reads, the pacing thread and the fault controls share. IoControl and PostRead take the
 * lock and then call ServeReadsLocked, which matches queued reads with the bytes in memory_. Those
 * bytes come from stream_: with real-time pacing WorkerLoop produces them by the wall clock, with
 * fast pacing the reads themselves drive the bus through TopUpLocked. Methods ending in Locked
 * expect the caller to hold the lock, and completions are called while it is held. Injected faults
 * are counted down or looked up on the way and removed once they fire.
 */
#include "sim/SimUnit.h"

#include "platform/TextEncoding.h"
#include "sim/DriverRequest.h"

#include <algorithm>
#include <cstring>
#include <pthread.h>

namespace sim {

using platform::ErrorCode;

namespace {

// How long data waits in memory before the unit ends a read with a short packet.
constexpr auto kShortPacketDelay = std::chrono::milliseconds(2);
// The pacing thread's period while the bus runs.
constexpr auto kPacingPeriod = std::chrono::milliseconds(1);
// Four times the pacing period, so a late thread can catch up: each 1 ms pass makes up to 4 ms of
// bus and gains about 3 ms.
constexpr double kMaxPacingSliceSeconds = 0.004;
// Bounds of the bus time produced per step when reads drive the bus (fast pacing).
constexpr double kFastStepMinSeconds = 1e-5;
constexpr double kFastStepMaxSeconds = 1.0;
// Starting from the smallest step, 17 doublings reach the largest, so an idle bus is given at
// least 47 further steps of one second before a read of 4 bytes or more is left waiting.
constexpr int kFastStepsPerRead = 64;

std::span<const firmware::FirmwareRecord> FirmwareOf(Family family) {
    switch (family) {
    case Family::KestrelA1:
        return firmware::KestrelA1Firmware();
    case Family::MeridianB2:
        return firmware::MeridianB2Firmware();
    case Family::MeridianB6:
        return firmware::MeridianB6Firmware();
    }
    return {};
}

} // namespace

SimUnit::SimUnit(const UnitConfig& config, std::wstring devicePath,
                 std::unique_ptr<CaptureStream> stream)
    : config_(config), devicePath_(std::move(devicePath)), stream_(std::move(stream)),
      fx2_(FirmwareOf(config.family)),
      memory_(config.captureCapacity.value_or(TraitsOf(config.family).captureCapacity),
              TraitsOf(config.family).transferUnit),
      driverVersion_(config.driverVersion.value_or(TraitsOf(config.family).driverVersion)),
      sameHostController_(config.sameHostController) {
    // Without this the unit appears as a bare controller: it has another product id, no strings,
    // and stalls vendor requests other than the loader's 0xA0.
    if (config.firmwareRunning) {
        fx2_.BootWithFirmware();
    }
    // The thread starts last, when the members it works on are set up. Fast pacing needs no
    // thread, because reads make the traffic.
    if (config.pacing == Pacing::RealTime) {
        worker_ = std::thread([this] {
            // Named so that top -H, perf and the live-program benchmark tell the simulated
            // hardware from the program's own threads.
            pthread_setname_np(pthread_self(), "sim-unit");
            WorkerLoop();
        });
    }
}

SimUnit::~SimUnit() {
    StopWorker();
}

// Must be called without the lock, since the thread needs it to leave its loop. Setting the flag
// under the lock keeps the wake-up from falling between the loop's test and its wait. A second
// call finds nothing to join and returns.
void SimUnit::StopWorker() {
    {
        std::lock_guard lock(mutex_);
        stopWorker_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool SimUnit::IsPresent() const {
    std::lock_guard lock(mutex_);
    return present_;
}

bool SimUnit::HasEndpoint(Endpoint endpoint) const {
    if (endpoint == Endpoint::DataIn) {
        return config_.dataInEndpoint;
    }
    return endpoint != Endpoint::DataOut || TraitsOf(config_.family).hasDataOut;
}

// ---------------------------------------------------------------- driver requests

ErrorCode SimUnit::IoControl(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                             std::uint32_t outSize, std::uint32_t& returned) {
    std::lock_guard lock(mutex_);
    returned = 0;
    const auto* input = static_cast<const std::uint8_t*>(in);
    // The unplug comes before the request is recorded or handled, so the triggering request itself
    // fails as not connected and does not show up in Requests.
    if (present_ && unplugOnRequest_ && code == IoctlControlTransfer && input != nullptr &&
        inSize >= SetupPacket::Size && SetupPacket::FromBytes(input).request == *unplugOnRequest_) {
        DisconnectLocked();
    }
    if (!present_) {
        return platform::ErrorDeviceNotConnected;
    }
    auto* output = static_cast<std::uint8_t*>(out);
    RecordedRequest record;
    record.ioControlCode = code;
    if (code == IoctlControlTransfer && inSize >= SetupPacket::Size) {
        record.setup = SetupPacket::FromBytes(input);
        record.data.assign(input + SetupPacket::Size, input + inSize);
    } else if (input != nullptr) {
        record.data.assign(input, input + inSize);
    }

    ErrorCode result = platform::ErrorSuccess;
    // A fault on the control code is taken before any work, so a failed request changes no unit
    // state apart from the USB status. Faults on a vendor request are taken later, in
    // ControlTransferLocked.
    if (const auto fault = TakeFaultLocked(false, code)) {
        result = *fault;
    } else {
        switch (code) {
        case IoctlGetDeviceDescriptor:
            returned = DeviceDescriptorLocked(output, outSize);
            break;
        case IoctlGetStringDescriptor: {
            std::vector<std::uint16_t> text;
            if (inSize < 4) {
                result = platform::ErrorInvalidParameter;
            } else if (!StringDescriptorLocked(
                           static_cast<std::uint16_t>(input[0] | (input[1] << 8)),
                           static_cast<std::uint16_t>(input[2] | (input[3] << 8)), text)) {
                lastUsbStatus_ = UsbStatusStall;
                result = platform::ErrorGenFailure;
            } else {
                text.push_back(0);
                // Only whole UTF-16 units are copied, and the terminator is the first to go: five
                // characters need 12 bytes, while a 7-byte buffer receives three characters and
                // returned is 6.
                const auto count = std::min<std::size_t>(text.size(), outSize / 2);
                for (std::size_t i = 0; i < count; ++i) {
                    output[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
                    output[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
                }
                returned = static_cast<std::uint32_t>(count * 2);
            }
            break;
        }
        case IoctlControlTransfer:
            result = ControlTransferLocked(input, inSize, output, outSize, returned);
            break;
        case IoctlResetPipe:
            break;
        case IoctlGetUsbStatus:
            if (outSize < 4) {
                result = platform::ErrorInsufficientBuffer;
            } else {
                // ControlTransferLocked leaves the status alone on success, so this tells of an
                // earlier stall or injected failure and not necessarily of the last request.
                returned = PutLittleEndian(output, outSize, lastUsbStatus_, 4);
            }
            break;
        case IoctlGetDriverVersion:
            if (outSize < 8) {
                result = platform::ErrorInsufficientBuffer;
            } else {
                returned = PutLittleEndian(output, outSize, driverVersion_, 8);
            }
            break;
        default:
            result = platform::ErrorInvalidFunction;
            break;
        }
    }
    record.result = result;
    // The oldest record makes room for the new one, so a long run keeps just the latest requests.
    if (requests_.size() >= MaxRecordedRequests) {
        requests_.pop_front();
    }
    requests_.push_back(std::move(record));
    // A request may have started the capture or added data: serve the reads at once.
    ServeReadsLocked(Clock::now());
    wake_.notify_all();
    return result;
}

// Runs a control transfer through its checks in order: sizes, injected fault, request type,
// loader, firmware. An empty answer at the end, from whichever step, becomes a stall.
ErrorCode SimUnit::ControlTransferLocked(const std::uint8_t* in, std::uint32_t inSize,
                                         std::uint8_t* out, std::uint32_t outSize,
                                         std::uint32_t& returned) {
    if (in == nullptr || inSize < SetupPacket::Size) {
        return platform::ErrorInvalidParameter;
    }
    const auto setup = SetupPacket::FromBytes(in);
    // An IN transfer brings the 8 setup bytes alone, an OUT transfer exactly its announced data as
    // well: length 16 needs 24 bytes. The handlers rely on this when they read setup.length bytes.
    if (setup.IsIn() ? inSize != SetupPacket::Size : inSize != SetupPacket::Size + setup.length) {
        return platform::ErrorInvalidParameter;
    }
    // Taken after the size checks, so that a malformed transfer does not use up an occurrence.
    if (const auto fault = TakeFaultLocked(true, setup.request)) {
        return *fault;
    }
    std::optional<std::uint32_t> answer;
    if (setup.Type() != 2) {
        answer = std::nullopt; // the unit answers vendor requests only
    } else if (setup.request == 0xA0 && !setup.IsIn()) {
        if (fx2_.LoaderWrite(setup.value, in + SetupPacket::Size, setup.length)) {
            answer = 0;
        }
    } else if (fx2_.FirmwareRunning()) {
        // The answer is bounded by both the announced length and the caller's buffer; a null
        // buffer gives 0, and PutLittleEndian then writes nothing.
        auto capacity = std::min<std::uint32_t>(setup.length, out ? outSize : 0);
        if (setup.IsIn()) {
            capacity = AnswerLimitLocked(setup.request, capacity);
        }
        answer = HandleVendorRequest(setup, in + SetupPacket::Size, setup.IsIn() ? out : nullptr,
                                     setup.IsIn() ? capacity : 0);
    }
    if (!answer) {
        lastUsbStatus_ = UsbStatusStall;
        return platform::ErrorGenFailure;
    }
    returned = setup.IsIn() ? *answer : 0;
    return platform::ErrorSuccess;
}

// Counts the request against the planned short answers; the entry's usbStatus field holds the byte
// limit here. With occurrence 2 and 1 byte, the first 4-byte answer passes whole and the second is
// cut to 1 byte.
std::uint32_t SimUnit::AnswerLimitLocked(std::uint8_t request, std::uint32_t capacity) {
    for (auto it = shortAnswers_.begin(); it != shortAnswers_.end(); ++it) {
        if (it->key == request && --it->remaining == 0) {
            capacity = std::min(capacity, it->usbStatus);
            shortAnswers_.erase(it);
            break;
        }
    }
    return capacity;
}

// Each matching entry counts down until one reaches zero, fires and is removed. Entries behind the
// one that fires are not counted for that request, so two faults with occurrence 1 on the same key
// fail the next two requests in turn. The vendor flag keeps request numbers and control codes
// apart.
std::optional<ErrorCode> SimUnit::TakeFaultLocked(bool vendor, std::uint32_t key) {
    for (auto it = requestFaults_.begin(); it != requestFaults_.end(); ++it) {
        if (it->vendor == vendor && it->key == key && --it->remaining == 0) {
            const auto error = it->error;
            lastUsbStatus_ = it->usbStatus;
            requestFaults_.erase(it);
            return error;
        }
    }
    return std::nullopt;
}

// The string indexes 1, 2 and 3 near the end match the cases of StringDescriptorLocked; 0
// announces that a string does not exist, as without firmware or with an empty serial. A small
// buffer gets the leading bytes.
std::uint32_t SimUnit::DeviceDescriptorLocked(std::uint8_t* out, std::uint32_t outSize) const {
    const bool running = fx2_.FirmwareRunning();
    const std::uint16_t product = running ? TraitsOf(config_.family).productId : kBareProductId;
    const std::uint8_t descriptor[18] = {
        18,
        1,
        0x00,
        0x02,
        0xFF,
        0xFF,
        0xFF,
        64,
        kVendorId & 0xFF,
        kVendorId >> 8,
        static_cast<std::uint8_t>(product & 0xFF),
        static_cast<std::uint8_t>(product >> 8),
        0x00,
        0x01,
        static_cast<std::uint8_t>(running ? 1 : 0),
        static_cast<std::uint8_t>(running ? 2 : 0),
        static_cast<std::uint8_t>(running && !config_.serial.empty() ? 3 : 0),
        1};
    const auto count = std::min<std::uint32_t>(sizeof descriptor, out ? outSize : 0);
    if (count > 0) {
        std::memcpy(out, descriptor, count);
    }
    return count;
}

// Index 0 is the language list and is answered for language 0 alone; the other strings come back
// the same whatever language is asked for. False makes the request stall.
bool SimUnit::StringDescriptorLocked(std::uint16_t index, std::uint16_t language,
                                     std::vector<std::uint16_t>& text) const {
    // A controller without firmware has no string descriptors at all.
    if (!fx2_.FirmwareRunning()) {
        return false;
    }
    switch (index) {
    case 0:
        if (language != 0) {
            return false;
        }
        text = {0x0409};
        return true;
    case 1:
        text = platform::ToUtf16(kVendorName);
        return true;
    case 2:
        text = platform::ToUtf16(TraitsOf(config_.family).product);
        return true;
    case 3:
        if (config_.serial.empty()) {
            return false;
        }
        text = platform::ToUtf16(config_.serial);
        return true;
    default:
        return false;
    }
}

// Cuts the value to the capacity, low bytes first: 0x1234 with size 2 and capacity 1 writes 0x34
// and returns 1.
std::uint32_t SimUnit::PutLittleEndian(std::uint8_t* in, std::uint32_t capacity,
                                       std::uint64_t value, std::uint32_t size) {
    const auto count = std::min(capacity, size);
    for (std::uint32_t i = 0; i < count; ++i) {
        in[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return count;
}

// ---------------------------------------------------------------- capture engine

void SimUnit::StartCaptureLocked() {
    memory_.Clear();
    // The stream restarts together with captureStart_, because AdvanceLocked compares the time
    // since captureStart_ with the stream's own clock.
    stream_->Restart();
    capturing_ = true;
    overflowed_ = false;
    captureStart_ = Clock::now();
    wake_.notify_all();
}

// Real-time traffic is first brought forward, by one slice at most, so that the end of the capture
// is not lost. The memory is kept, and reads can still fetch what it holds.
void SimUnit::StopCaptureLocked() {
    if (capturing_ && config_.pacing == Pacing::RealTime) {
        AdvanceLocked(Clock::now());
    }
    capturing_ = false;
}

void SimUnit::ClearCaptureLocked() {
    memory_.Clear();
}

void SimUnit::SeeProbeLocked(const std::uint8_t* data, std::size_t length) {
    if (!capturing_ || !sameHostController_) {
        return;
    }
    const auto now = Clock::now();
    // Traffic due before the probe goes into memory first, so that the probe's packet follows it
    // in the stream.
    if (config_.pacing == Pacing::RealTime) {
        AdvanceLocked(now);
    }
    scratch_.clear();
    stream_->AppendDataPacket(data, length, scratch_);
    AppendCapturedLocked(scratch_, now);
}

void SimUnit::ReportSameHostControllerLocked() {
    if (!capturing_) {
        return;
    }
    const auto now = Clock::now();
    if (config_.pacing == Pacing::RealTime) {
        AdvanceLocked(now);
    }
    scratch_.clear();
    stream_->AppendSameHostController(scratch_);
    AppendCapturedLocked(scratch_, now);
}

// For real-time pacing: brings the bus up to the wall clock, one slice per call.
void SimUnit::AdvanceLocked(Clock::time_point now) {
    if (!capturing_) {
        return;
    }
    // At most a few milliseconds of bus per pass, so that the lock is never held for long;
    // a scenario that costs more to make than real time then runs behind the wall clock.
    const double elapsed = std::chrono::duration<double>(now - captureStart_).count();
    scratch_.clear();
    // With the stream at 10 ms and 20 ms elapsed, this pass produces up to 14 ms and leaves the
    // rest to later passes.
    stream_->Produce(std::min(elapsed, stream_->Now() + kMaxPacingSliceSeconds), scratch_);
    AppendCapturedLocked(scratch_, now);
}

// Keeps ReportReserve bytes free behind the data, so that the overflow report still finds room
// when the memory is full.
void SimUnit::AppendCapturedLocked(const std::vector<std::uint8_t>& bytes, Clock::time_point now) {
    if (bytes.empty() || !capturing_) {
        return;
    }
    std::size_t length = bytes.size();
    const bool fits = memory_.Fits(length, CaptureStream::ReportReserve);
    if (!fits) {
        // The memory fills up to its end (in whole words, as the capture logic writes
        // them); what does not fit is lost and the unit reports the overflow.
        const auto used = memory_.Size() + CaptureStream::ReportReserve;
        // The mask rounds down to a multiple of 4: with 10 bytes left before the reserve, 8 are
        // stored. Once the reserve is reached nothing more is.
        length = used < memory_.Capacity() ? (memory_.Capacity() - used) & ~std::size_t{3} : 0;
    }
    if (length > 0) {
        // The short-packet delay runs from the moment the memory stops being empty; data added
        // later does not postpone it.
        if (memory_.Empty()) {
            dataSince_ = now;
        }
        memory_.Append(bytes.data(), length);
    }
    if (!fits) {
        OverflowLocked(now);
    }
}

// Writes the report behind the stored data and ends the capture. What is in memory stays readable,
// and overflowed_ stays set until the next start.
void SimUnit::OverflowLocked(Clock::time_point now) {
    std::vector<std::uint8_t> report;
    stream_->AppendOverflow(report);
    if (memory_.Empty()) {
        dataSince_ = now;
    }
    memory_.Append(report.data(), report.size());
    capturing_ = false;
    overflowed_ = true;
}

void SimUnit::TopUpLocked(std::uint32_t wanted) {
    // The step of bus time adapts to the traffic so that one step makes about one read's
    // worth: dense traffic does not hold the lock for long, sparse traffic needs few steps.
    // An idle bus may produce nothing at all: give up after a number of steps.
    for (int step = 0; step < kFastStepsPerRead && capturing_ && memory_.Size() < wanted; ++step) {
        scratch_.clear();
        stream_->Produce(stream_->Now() + fastStep_, scratch_);
        const auto produced = scratch_.size();
        AppendCapturedLocked(scratch_, Clock::now());
        // For a 4096-byte read, a step that made more than 16384 bytes halves the next one, and a
        // step below 1024 doubles it. The wide band between them keeps the step from swinging back
        // and forth.
        if (produced > 4u * wanted) {
            fastStep_ = std::max(fastStep_ / 2, kFastStepMinSeconds);
        } else if (produced < wanted / 4u) {
            fastStep_ = std::min(fastStep_ * 2, kFastStepMaxSeconds);
        }
    }
}

// ---------------------------------------------------------------- reads

ErrorCode SimUnit::PostRead(const void* owner, Endpoint endpoint,
                            platform::ReadCompletion& completion, void* buffer, std::uint32_t size,
                            platform::Overlapped* overlapped) {
    std::lock_guard lock(mutex_);
    if (!present_) {
        return platform::ErrorDeviceNotConnected;
    }
    if (endpoint != Endpoint::DataIn) {
        return platform::ErrorInvalidFunction;
    }
    // Success means the read is queued. Its result comes through the completion, which may be
    // called before this method returns if data or a fault is waiting.
    pending_.push_back(
        PendingRead{owner, &completion, static_cast<std::uint8_t*>(buffer), size, overlapped});
    ServeReadsLocked(Clock::now());
    wake_.notify_all();
    return platform::ErrorSuccess;
}

// Serves reads strictly in the order posted: a first read that cannot finish yet holds back those
// behind it. The loop tests present_ again each time because a delivery can unplug the unit.
void SimUnit::ServeReadsLocked(Clock::time_point now) {
    const bool fast = config_.pacing == Pacing::Fast;
    while (present_ && !pending_.empty()) {
        const PendingRead read = pending_.front();
        // A planned fault needs no data and takes none; the bytes in memory are left for the next
        // read.
        if (const auto fault = readFaults_.find(completionOrdinal_ + 1);
            fault != readFaults_.end()) {
            const auto error = fault->second;
            readFaults_.erase(fault);
            ++completionOrdinal_;
            pending_.pop_front();
            DeliverLocked(read, error, 0);
            continue;
        }
        if (fast) {
            TopUpLocked(read.size);
        }
        const bool full = memory_.Readable() >= read.size;
        // With 300 bytes waiting for a 4096-byte read, real-time pacing completes it once the
        // delay has passed, fast pacing at once.
        const bool shortPacket =
            memory_.Readable() > 0 && (fast || now - dataSince_ >= kShortPacketDelay);
        if (!full && !shortPacket) {
            break;
        }
        const auto bytes = memory_.Take(read.buffer, read.size);
        dataSince_ = now;
        ++completionOrdinal_;
        // The read leaves the queue before delivery; otherwise an unplug triggered by the delivery
        // would complete it a second time.
        pending_.pop_front();
        DeliverLocked(read, platform::ErrorSuccess, bytes);
    }
}

// Completes a read, or holds it while a reordering is planned. With the permutation {2, 0, 1}
// three results are collected and then completed as third, first, second.
void SimUnit::DeliverLocked(const PendingRead& read, ErrorCode error, std::uint32_t bytes) {
    if (!permutation_.empty()) {
        held_.push_back(Delivery{read.completion, read.overlapped, error, bytes});
        if (held_.size() < permutation_.size()) {
            return;
        }
        // Both lists are emptied here, so the order applies to one batch and later reads complete
        // in turn.
        const auto order = std::move(permutation_);
        auto held = std::move(held_);
        permutation_.clear();
        held_.clear();
        for (const unsigned k : order) {
            held[k].completion->Complete(held[k].overlapped, held[k].error, held[k].bytes);
            ++readsDelivered_;
        }
    } else {
        read.completion->Complete(read.overlapped, error, bytes);
        ++readsDelivered_;
    }
    if (unplugAfter_ && readsDelivered_ >= *unplugAfter_) {
        DisconnectLocked();
    }
}

// Completes held reads in the order they finished and drops the planned permutation. Without it, a
// batch that never fills up would leave its reads without a completion.
void SimUnit::FlushHeldLocked() {
    auto held = std::move(held_);
    held_.clear();
    permutation_.clear();
    for (const auto& d : held) {
        d.completion->Complete(d.overlapped, d.error, d.bytes);
        ++readsDelivered_;
    }
}

void SimUnit::CancelReads(const void* owner) {
    std::lock_guard lock(mutex_);
    // Held results carry no owner, so those of all files are released, with their own outcome,
    // before this owner's queued reads are aborted.
    FlushHeldLocked();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->owner == owner) {
            it->completion->Complete(it->overlapped, platform::ErrorOperationAborted, 0);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

// Ends every outstanding read exactly once: held ones with the result they had, queued ones as not
// connected. Further calls return at once.
void SimUnit::DisconnectLocked() {
    if (!present_) {
        return;
    }
    present_ = false;
    capturing_ = false;
    unplugAfter_.reset();
    unplugOnRequest_.reset();
    FlushHeldLocked();
    auto pending = std::move(pending_);
    pending_.clear();
    for (const auto& read : pending) {
        read.completion->Complete(read.overlapped, platform::ErrorDeviceNotConnected, 0);
    }
    wake_.notify_all();
}

void SimUnit::WorkerLoop() {
    std::unique_lock lock(mutex_);
    while (!stopWorker_) {
        // The short timed wait is needed while the bus runs, and also after a stop when remaining
        // data waits for its short-packet delay. Otherwise the thread sleeps until a request, a
        // read or a shutdown notifies it.
        const bool busy = present_ && (capturing_ || (!pending_.empty() && !memory_.Empty()));
        if (busy) {
            wake_.wait_for(lock, kPacingPeriod);
        } else {
            wake_.wait(lock);
        }
        const auto now = Clock::now();
        AdvanceLocked(now);
        ServeReadsLocked(now);
    }
}

// ---------------------------------------------------------------- fault injection

void SimUnit::FailRequest(std::uint8_t request, unsigned occurrence, ErrorCode error,
                          std::uint32_t usbStatus) {
    std::lock_guard lock(mutex_);
    // Occurrence 3 lets two matching requests pass and fails the third. Zero is taken as 1,
    // because TakeFaultLocked counts down before it tests for zero.
    requestFaults_.push_back(
        RequestFault{true, request, std::max(occurrence, 1u), error, usbStatus});
}

void SimUnit::ShortenAnswer(std::uint8_t request, unsigned occurrence, std::uint32_t bytes) {
    std::lock_guard lock(mutex_);
    shortAnswers_.push_back(RequestFault{true, request, std::max(occurrence, 1u), 0, bytes});
}

void SimUnit::FailIoControl(std::uint32_t code, unsigned occurrence, ErrorCode error,
                            std::uint32_t usbStatus) {
    std::lock_guard lock(mutex_);
    requestFaults_.push_back(RequestFault{false, code, std::max(occurrence, 1u), error, usbStatus});
}

void SimUnit::FailRead(unsigned occurrence, ErrorCode error) {
    std::lock_guard lock(mutex_);
    // Counted from the reads already taken off the queue: after 5 of them, occurrence 2 marks the
    // seventh. A second fault on the same read replaces the first.
    readFaults_[completionOrdinal_ + std::max(occurrence, 1u)] = error;
    // The fault may concern a read already waiting, which must fail now even if no data arrives.
    ServeReadsLocked(Clock::now());
}

void SimUnit::CompleteReadsOutOfOrder(std::vector<unsigned> permutation) {
    std::lock_guard lock(mutex_);
    // Happens before the check, so even an invalid permutation ends an earlier plan. An empty one
    // passes the check and restores the normal order.
    FlushHeldLocked();
    auto sorted = permutation;
    std::sort(sorted.begin(), sorted.end());
    for (unsigned i = 0; i < sorted.size(); ++i) {
        if (sorted[i] != i) {
            return; // not a permutation of 0..n-1: ignored
        }
    }
    permutation_ = std::move(permutation);
}

void SimUnit::Unplug() {
    std::lock_guard lock(mutex_);
    DisconnectLocked();
}

void SimUnit::UnplugAfterReads(unsigned count) {
    std::lock_guard lock(mutex_);
    // After 10 deliveries a count of 3 unplugs at the thirteenth. DeliverLocked tests this after a
    // delivery, so a count of 0 has to disconnect here.
    unplugAfter_ = readsDelivered_ + count;
    if (count == 0) {
        DisconnectLocked();
    }
}

void SimUnit::UnplugOnRequest(std::uint8_t request) {
    std::lock_guard lock(mutex_);
    unplugOnRequest_ = request;
}

void SimUnit::ForceOverflow() {
    std::lock_guard lock(mutex_);
    // Without a running capture this does nothing; otherwise waiting reads are served at once, so
    // that the report can reach the host.
    if (capturing_) {
        OverflowLocked(Clock::now());
        ServeReadsLocked(Clock::now());
    }
}

void SimUnit::SetSameHostController(bool shared) {
    std::lock_guard lock(mutex_);
    sameHostController_ = shared;
}

void SimUnit::SetDriverVersion(std::uint64_t version) {
    std::lock_guard lock(mutex_);
    driverVersion_ = version;
}

// ---------------------------------------------------------------- inspection

std::vector<RecordedRequest> SimUnit::Requests() const {
    std::lock_guard lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

void SimUnit::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

bool SimUnit::Capturing() const {
    std::lock_guard lock(mutex_);
    return capturing_;
}

bool SimUnit::Overflowed() const {
    std::lock_guard lock(mutex_);
    return overflowed_;
}

bool SimUnit::FirmwareRunning() const {
    std::lock_guard lock(mutex_);
    return fx2_.FirmwareRunning();
}

std::uint64_t SimUnit::BufferedBytes() const {
    std::lock_guard lock(mutex_);
    return memory_.Size();
}

// Counts reads completed with data or an injected error, but not those aborted by CancelReads or
// ended in the queue by an unplug. Held reads count once they are released.
std::uint64_t SimUnit::ReadsCompleted() const {
    std::lock_guard lock(mutex_);
    return readsDelivered_;
}

} // namespace sim
