#include "hw/meridian/MeridianB2StreamDecoder.h"

#include <cstring>

#include "hw/common/HostControllerProbe.h"
#include "hw/common/StopCaptureSender.h"
#include "hw/common/TransactionAssembler.h"
#include "usbdk/UsbCrc.h"
#include "usbdk/UsbElements.h"
#include "usbdk/UsbPid.h"

namespace {

constexpr std::uint8_t EventBit = 0x80;
constexpr std::uint8_t WideDeltaBit = 0x40;
constexpr std::uint8_t Bit5 = 0x20;
constexpr std::uint8_t Bit4 = 0x10;

enum EventCode : std::uint8_t {
    BusReset = 1,
    Suspend = 2,
    KeepAlive = 3,
    BusPower = 4,
    HighSpeedHandshake = 5,
    FlushOnly = 6,
    Overflow = 9,
    SameHostController = 10,
    SingleEndedOne = 11,
    FlushOnlyToo = 14,
    EndOfCapture = 15,
};

} // namespace

MeridianB2StreamDecoder::MeridianB2StreamDecoder(TransactionAssembler& assembler)
    : assembler_(assembler) {
    record_.reserve(4096);
}

void MeridianB2StreamDecoder::PrepareRecording(usbdk::IUsbElementSink* sink,
                                               usbdk::StatusCallback callback, void* context,
                                               StopCaptureSender* stopSender) {
    sink_ = sink;
    callback_ = callback;
    context_ = context;
    stopSender_ = stopSender;
    escapePending_ = false;
    record_.clear();
    tickCounter_.Reset();
    resetStart_.reset();
    suspendStart_.reset();
}

bool MeridianB2StreamDecoder::DecodeTransfer(const std::uint8_t* bytes, std::uint32_t count) {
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

bool MeridianB2StreamDecoder::HandleRecord() {
    const std::uint8_t header = record_[0];
    const std::size_t size = record_.size();
    std::size_t deltaBytes = 0;
    if ((header & WideDeltaBit) != 0) {
        if (size >= 3) {
            tickCounter_.Add(record_[1] | (static_cast<std::uint32_t>(record_[2]) << 8));
            deltaBytes = 2;
        }
    } else if (size >= 2) {
        tickCounter_.Add(record_[1]);
        deltaBytes = 1;
    }
    if ((header & EventBit) == 0) {
        return HandlePacket(header, deltaBytes);
    }
    return HandleEvent(header);
}

bool MeridianB2StreamDecoder::HandlePacket(std::uint8_t header, std::size_t deltaBytes) {
    // The packet is rebuilt in place: its PID byte takes the slot of the last delta byte (or of
    // the header), so the bytes after it need not move.
    std::size_t start = deltaBytes;
    const std::size_t recordLength = record_.size() - deltaBytes; // header and packet bytes
    const std::uint8_t code = header & 0x0F;
    if (code != 0) {
        record_[start] = static_cast<std::uint8_t>(((~code) << 4) | code);
    } else if (recordLength == 3 &&
               usbdk::Crc5(record_.data() + start + 1, 11) == (record_[start + 2] >> 3)) {
        record_[start] = usbdk::Pid::Ext;
    } else {
        start += 1; // the packet follows as captured, its own PID byte first
    }
    usbdk::UsbSpeed speed = usbdk::UsbSpeed::Full;
    if ((header & Bit4) != 0) {
        speed = usbdk::UsbSpeed::High;
    } else if ((header & Bit5) != 0) {
        speed = usbdk::UsbSpeed::Low;
    }
    const double time = tickCounter_.Seconds(tickCounter_.Value());
    const std::uint32_t length = static_cast<std::uint32_t>(record_.size() - start);
    const std::uint8_t* packet = length > 0 ? record_.data() + start : nullptr;
    assembler_.PutPacket(packet, length, time, speed);
    if (HostControllerProbe::Matches(packet, length)) {
        EndRecording(usbdk::AnalyzerStatus::SameHostController);
        return false;
    }
    return true;
}

bool MeridianB2StreamDecoder::HandleEvent(std::uint8_t header) {
    const std::uint64_t t = tickCounter_.Value();
    const bool bit5 = (header & Bit5) != 0;
    auto& factory = usbdk::GetElementFactory();
    switch (header & 0x0F) {
    case BusReset:
        assembler_.Flush();
        if (bit5) {
            resetStart_ = t - ResetLatencyTicks;
        } else if (resetStart_) {
            auto* reset =
                static_cast<usbdk::UsbResetElement*>(factory.Create(usbdk::UsbElementKind::Reset));
            reset->SetTime(tickCounter_.Seconds(*resetStart_));
            reset->SetDuration(tickCounter_.Duration(*resetStart_, t));
            resetStart_.reset();
            Emit(reset);
        }
        return true;
    case Suspend:
        assembler_.Flush();
        if (bit5) {
            suspendStart_ = t - SuspendLatencyTicks;
        } else if (suspendStart_) {
            auto* suspend = static_cast<usbdk::UsbSuspendElement*>(
                factory.Create(usbdk::UsbElementKind::Suspend));
            suspend->SetTime(tickCounter_.Seconds(*suspendStart_));
            suspend->SetDuration(tickCounter_.Duration(*suspendStart_, t));
            suspendStart_.reset();
            Emit(suspend);
        }
        return true;
    case KeepAlive: {
        auto* keepAlive = static_cast<usbdk::UsbKeepAliveElement*>(
            factory.Create(usbdk::UsbElementKind::KeepAlive));
        keepAlive->SetTime(tickCounter_.Seconds(t));
        Emit(keepAlive);
        return true;
    }
    case BusPower: {
        auto* power =
            static_cast<usbdk::UsbPowerElement*>(factory.Create(usbdk::UsbElementKind::Power));
        power->SetTime(tickCounter_.Seconds(t));
        power->SetState(bit5 ? usbdk::UsbPowerElement::PowerOn : usbdk::UsbPowerElement::PowerOff);
        Emit(power);
        return true;
    }
    case HighSpeedHandshake: {
        assembler_.Flush();
        auto* handshake = static_cast<usbdk::UsbHighSpeedHandshakeElement*>(
            factory.Create(usbdk::UsbElementKind::HighSpeedHandshake));
        handshake->SetTime(tickCounter_.Seconds(t));
        handshake->SetResult(static_cast<std::uint8_t>((header >> 4) & 3));
        Emit(handshake);
        return true;
    }
    case FlushOnly:
    case FlushOnlyToo:
        assembler_.Flush();
        return true;
    case Overflow:
        EndRecording(usbdk::AnalyzerStatus::Overflow);
        return false;
    case SameHostController:
        EndRecording(usbdk::AnalyzerStatus::SameHostController);
        return false;
    case SingleEndedOne: {
        auto* se1 = factory.Create(usbdk::UsbElementKind::SingleEndedOne);
        static_cast<usbdk::UsbSingleEndedOneElement*>(se1)->SetTime(tickCounter_.Seconds(t));
        Emit(se1);
        return true;
    }
    case EndOfCapture:
        if ((header & Bit4) != 0) {
            return true;
        }
        EndRecording(usbdk::AnalyzerStatus::NoError);
        return false;
    default:
        return true;
    }
}

// Sends the stop-capture request, then reports status unless it is NoError.
void MeridianB2StreamDecoder::EndRecording(usbdk::AnalyzerStatus status) {
    if (stopSender_ != nullptr) {
        stopSender_->SendStopCapture();
    }
    if (status != usbdk::AnalyzerStatus::NoError && callback_ != nullptr) {
        callback_(status, context_, nullptr);
    }
}

void MeridianB2StreamDecoder::Emit(usbdk::UsbElement* element) {
    if (sink_ != nullptr) {
        sink_->OnElement(element);
    }
    element->Release();
}
