#include "hw/meridian/MeridianB6StreamDecoder.h"

#include <bit>
#include <cstring>

#include "hw/common/HostControllerProbe.h"
#include "hw/common/TransactionAssembler.h"
#include "usbdk/UsbElements.h"

// Record words are kept as they lie in the stream, so the data bytes of a record are read
// straight from its words.
static_assert(std::endian::native == std::endian::little, "the word stream is little-endian");

namespace {

enum RecordType : std::uint8_t {
    TimeWrap = 0,
    EndOfData = 1,
    Overflow = 2,
    SingleEndedOne = 7,
    Packet = 8,
    FlushOnly = 10,
    BusReset = 11,
    Suspend = 12,
    KeepAlive = 13,
    BusPower = 14,
    HighSpeedHandshake = 15,
};

} // namespace

MeridianB6StreamDecoder::MeridianB6StreamDecoder(TransactionAssembler& assembler,
                                                 usbdk::IUsbElementSink* sink)
    : assembler_(assembler), sink_(sink) {
    record_.reserve(1024);
}

bool MeridianB6StreamDecoder::DecodeTransfer(const std::uint8_t* bytes, std::uint32_t count) {
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + count;
    if (partialBytes_ > 0) {
        while (partialBytes_ < 4 && p < end) {
            partialWord_[partialBytes_++] = *p++;
        }
        if (partialBytes_ < 4) {
            return true;
        }
        partialBytes_ = 0;
        std::uint32_t word;
        std::memcpy(&word, partialWord_, 4);
        if (!DecodeWord(word)) {
            return false;
        }
    }
    while (end - p >= 4) {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        p += 4;
        if (!escapePending_ && word != MarkerWord) {
            record_.push_back(word);
            continue;
        }
        if (!DecodeWord(word)) {
            return false;
        }
    }
    while (p < end) {
        partialWord_[partialBytes_++] = *p++;
    }
    return true;
}

bool MeridianB6StreamDecoder::DecodeWord(std::uint32_t word) {
    if (escapePending_) {
        if (word != MarkerWord && !record_.empty()) {
            if (!CloseRecord(word)) {
                return false;
            }
            record_.clear();
        }
        escapePending_ = false;
        record_.push_back(word);
    } else if (word == MarkerWord) {
        escapePending_ = true;
    } else {
        record_.push_back(word);
    }
    return true;
}

bool MeridianB6StreamDecoder::CloseRecord(std::uint32_t nextHeader) {
    const std::uint32_t header = record_[0];
    if ((header & 0x0F) == TimeWrap) {
        tickCounter_.Add(65536);
        return true;
    }
    const std::uint32_t words = static_cast<std::uint32_t>(record_.size());
    const std::uint32_t validInLast = (nextHeader >> 6) & 3;
    RecordDescriptor descriptor;
    descriptor.type = static_cast<std::uint8_t>(header & 0x0F);
    descriptor.flags = static_cast<std::uint8_t>((header >> 8) & 0xFF);
    descriptor.tick = tickCounter_.Value() + (header >> 16);
    descriptor.length =
        words == 1 ? 0 : static_cast<std::uint16_t>((words - 1) * 4 - ((4 - validInLast) % 4));
    const std::uint8_t* data =
        words == 1 ? nullptr : reinterpret_cast<const std::uint8_t*>(record_.data() + 1);
    return ParseRecord(descriptor, data);
}

bool MeridianB6StreamDecoder::ParseRecord(const RecordDescriptor& record,
                                          const std::uint8_t* data) {
    const std::uint64_t t = record.tick;
    const bool flag0 = (record.flags & 1) != 0;
    auto& factory = usbdk::GetElementFactory();
    switch (record.type) {
    case EndOfData:
        status_ = usbdk::AnalyzerStatus::NoError;
        return flag0;
    case Overflow:
        status_ = usbdk::AnalyzerStatus::Overflow;
        return false;
    case SingleEndedOne: {
        auto* se1 = factory.Create(usbdk::UsbElementKind::SingleEndedOne);
        static_cast<usbdk::UsbSingleEndedOneElement*>(se1)->SetTime(tickCounter_.Seconds(t));
        Emit(se1);
        return true;
    }
    case Packet:
        return HandlePacket(record, data);
    case FlushOnly:
        assembler_.Flush();
        return true;
    case BusReset:
        assembler_.Flush();
        if (!flag0) {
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
        if (!flag0) {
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
        power->SetState(flag0 ? usbdk::UsbPowerElement::PowerOn : usbdk::UsbPowerElement::PowerOff);
        Emit(power);
        return true;
    }
    case HighSpeedHandshake: {
        auto* handshake = static_cast<usbdk::UsbHighSpeedHandshakeElement*>(
            factory.Create(usbdk::UsbElementKind::HighSpeedHandshake));
        handshake->SetTime(tickCounter_.Seconds(t));
        handshake->SetResult(static_cast<std::uint8_t>(record.flags & 3));
        Emit(handshake);
        return true;
    }
    default:
        return true;
    }
}

bool MeridianB6StreamDecoder::HandlePacket(const RecordDescriptor& record,
                                           const std::uint8_t* data) {
    usbdk::UsbSpeed speed = usbdk::UsbSpeed::Full;
    if ((record.flags & 1) != 0) {
        speed = usbdk::UsbSpeed::High;
    } else if ((record.flags & 2) != 0) {
        speed = usbdk::UsbSpeed::Low;
    }
    const double time = tickCounter_.Seconds(record.tick);
    assembler_.PutPacket(data, record.length, time, speed);
    if (data != nullptr && HostControllerProbe::Matches(data, record.length)) {
        status_ = usbdk::AnalyzerStatus::SameHostController;
        return false;
    }
    return true;
}

void MeridianB6StreamDecoder::Emit(usbdk::UsbElement* element) {
    if (sink_ != nullptr) {
        sink_->OnElement(element);
    }
    element->Release();
}
