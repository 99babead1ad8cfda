#include "hw/kestrel/KestrelA1StreamDecoder.h"

#include <cstring>

#include "hw/common/StopCaptureSender.h"
#include "hw/common/TransactionAssembler.h"
#include "usbdk/UsbElements.h"

namespace {

constexpr std::uint8_t ClassMask = 0xC0;
constexpr std::uint8_t PacketClass = 0x00;
constexpr std::uint8_t EventClass = 0x40;
constexpr std::uint8_t ControlClass = 0xC0;
constexpr std::uint8_t WideDeltaBit = 0x20;
constexpr std::uint8_t LowSpeedBit = 0x10;
constexpr std::uint8_t FullPidCode = 0x0F;

constexpr std::uint8_t TimeWrapRecord = 0xC0;
constexpr std::uint8_t SameHostControllerRecord = 0xCB;
constexpr std::uint8_t OverflowRecord = 0xFF;

enum EventCode : std::uint8_t {
    ResetBegins = 1,
    ResetEnds = 2,
    SuspendBegins = 5,
    SuspendEnds = 6,
    KeepAlive = 7,
    PowerOn = 8,
    PowerOff = 9,
};

} // namespace

KestrelA1StreamDecoder::KestrelA1StreamDecoder(TransactionAssembler& assembler)
    : assembler_(assembler) {
    record_.reserve(512);
}

void KestrelA1StreamDecoder::PrepareRecording(usbdk::IUsbElementSink* sink,
                                              usbdk::StatusCallback callback, void* context,
                                              StopCaptureSender* stopSender) {
    sink_ = sink;
    callback_ = callback;
    context_ = context;
    stopSender_ = stopSender;
    escapePending_ = false;
    record_.clear();
    tickCounter_.Reset();
    suspendStart_.reset();
    resetStart_.reset();
}

bool KestrelA1StreamDecoder::DecodeTransfer(const std::uint8_t* bytes, std::uint32_t count) {
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + count;
    while (p < end) {
        if (escapePending_) {
            const std::uint8_t b = *p++;
            if (b != EscapeByte && !record_.empty()) {
                if (!HandleRecord()) {
                    return false;
                }
                record_.clear();
            }
            escapePending_ = false;
            record_.push_back(b);
            continue;
        }
        // Plain bytes up to the next escape byte go to the record in one append.
        const auto* escape = static_cast<const std::uint8_t*>(std::memchr(p, EscapeByte, end - p));
        const std::uint8_t* stop = escape != nullptr ? escape : end;
        record_.insert(record_.end(), p, stop);
        if (escape == nullptr) {
            break;
        }
        escapePending_ = true;
        p = escape + 1;
    }
    return true;
}

bool KestrelA1StreamDecoder::HandleRecord() {
    const std::uint8_t header = record_[0];
    switch (header & ClassMask) {
    case PacketClass:
        HandlePacket();
        return true;
    case EventClass:
        HandleEvent();
        return true;
    case ControlClass:
        return HandleControl(header);
    default:
        return true;
    }
}

// Adds the record's delta to the tick counter and returns how many delta bytes follow the
// header; a record too short for its delta has delta 0 and keeps its bytes.
std::size_t KestrelA1StreamDecoder::TakeDelta() {
    const std::size_t size = record_.size();
    if ((record_[0] & WideDeltaBit) != 0) {
        if (size < 3) {
            return 0;
        }
        tickCounter_.Add(record_[1] | (static_cast<std::uint32_t>(record_[2]) << 8));
        return 2;
    }
    if (size < 2) {
        return 0;
    }
    tickCounter_.Add(record_[1]);
    return 1;
}

void KestrelA1StreamDecoder::HandlePacket() {
    const std::uint8_t header = record_[0];
    const std::size_t deltaBytes = TakeDelta();
    // The packet is rebuilt in place: its PID byte takes the slot of the last delta byte (or of
    // the header), so the bytes after it need not move.
    std::size_t start = deltaBytes;
    const std::uint8_t code = header & 0x0F;
    if (code == FullPidCode) {
        start = deltaBytes + 1;
    } else {
        record_[start] = static_cast<std::uint8_t>(((~code) << 4) | code);
    }
    const usbdk::UsbSpeed speed =
        (header & LowSpeedBit) != 0 ? usbdk::UsbSpeed::Low : usbdk::UsbSpeed::Full;
    const double time = tickCounter_.Seconds(tickCounter_.Value());
    const std::uint32_t length = static_cast<std::uint32_t>(record_.size() - start);
    assembler_.PutPacket(length > 0 ? record_.data() + start : nullptr, length, time, speed);
}

void KestrelA1StreamDecoder::HandleEvent() {
    assembler_.Flush();
    TakeDelta();
    const std::uint64_t t = tickCounter_.Value();
    auto& factory = usbdk::GetElementFactory();
    switch (record_[0] & 0x1F) {
    case ResetBegins:
        resetStart_ = t - EventLatencyTicks;
        break;
    case ResetEnds:
        if (resetStart_) {
            auto* reset =
                static_cast<usbdk::UsbResetElement*>(factory.Create(usbdk::UsbElementKind::Reset));
            reset->SetTime(tickCounter_.Seconds(*resetStart_));
            reset->SetDuration(tickCounter_.Duration(*resetStart_, t));
            resetStart_.reset();
            Emit(reset);
        }
        break;
    case SuspendBegins:
        suspendStart_ = t - EventLatencyTicks;
        break;
    case SuspendEnds:
        if (suspendStart_) {
            auto* suspend = static_cast<usbdk::UsbSuspendElement*>(
                factory.Create(usbdk::UsbElementKind::Suspend));
            suspend->SetTime(tickCounter_.Seconds(*suspendStart_));
            suspend->SetDuration(tickCounter_.Duration(*suspendStart_, t));
            suspendStart_.reset();
            Emit(suspend);
        }
        break;
    case KeepAlive: {
        auto* keepAlive = static_cast<usbdk::UsbKeepAliveElement*>(
            factory.Create(usbdk::UsbElementKind::KeepAlive));
        keepAlive->SetTime(tickCounter_.Seconds(t));
        Emit(keepAlive);
        break;
    }
    case PowerOn:
    case PowerOff: {
        auto* power =
            static_cast<usbdk::UsbPowerElement*>(factory.Create(usbdk::UsbElementKind::Power));
        power->SetTime(tickCounter_.Seconds(t - EventLatencyTicks));
        power->SetState((record_[0] & 0x1F) == PowerOn ? usbdk::UsbPowerElement::PowerOn
                                                       : usbdk::UsbPowerElement::PowerOff);
        Emit(power);
        break;
    }
    default:
        break;
    }
}

bool KestrelA1StreamDecoder::HandleControl(std::uint8_t header) {
    switch (header) {
    case TimeWrapRecord:
        tickCounter_.Add(65536);
        return true;
    case SameHostControllerRecord:
        EndRecording(usbdk::AnalyzerStatus::SameHostController);
        return false;
    case OverflowRecord:
        EndRecording(usbdk::AnalyzerStatus::Overflow);
        return false;
    default:
        return true;
    }
}

void KestrelA1StreamDecoder::EndRecording(usbdk::AnalyzerStatus status) {
    if (stopSender_ != nullptr) {
        stopSender_->SendStopCapture();
    }
    if (callback_ != nullptr) {
        callback_(status, context_, nullptr);
    }
}

void KestrelA1StreamDecoder::Emit(usbdk::UsbElement* element) {
    if (sink_ != nullptr) {
        sink_->OnElement(element);
    }
    element->Release();
}
