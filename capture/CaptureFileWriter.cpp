#include "capture/CaptureFileWriter.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "capture/BusEventSpeed.h"
#include "capture/CaptureFileBlocks.h"
#include "capture/ElementBusEvents.h"
#include "platform/TextEncoding.h"
#include "usbdk/UsbElements.h"

namespace capture {

namespace {

// Room kept free in the ring for bus events: a packet is dropped before the ring is so full
// that an event would be too.
constexpr std::size_t EventReserve = 4096;
constexpr std::size_t MinQueue = 256u << 10;
// The writer thread writes when this much is queued, and at the latest every WriterPoll.
constexpr std::size_t WriterBatch = 256u << 10;
constexpr auto WriterPoll = std::chrono::milliseconds(10);
// Zeros for a packet's padding in an enhanced packet block.
constexpr std::uint8_t Zeros[4] = {};

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

} // namespace

CaptureFormat CaptureFormatForPath(std::string_view path) {
    constexpr std::string_view pcap = ".pcap";
    if (path.size() < pcap.size()) {
        return CaptureFormat::Pcapng;
    }
    const std::string_view ending = path.substr(path.size() - pcap.size());
    const bool isPcap = std::equal(ending.begin(), ending.end(), pcap.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return isPcap ? CaptureFormat::Pcap : CaptureFormat::Pcapng;
}

CaptureFileWriter::CaptureFileWriter(std::string path, CaptureWriterOptions options,
                                     std::unique_ptr<CaptureOutputFile> file)
    : path_(std::move(path)), format_(CaptureFormatForPath(path_)), options_(options),
      file_(file ? std::move(file) : std::make_unique<LocalCaptureOutputFile>()) {}

CaptureFileWriter::~CaptureFileWriter() {
    StopSaving();
}

bool CaptureFileWriter::Open() {
    if (phase_ != Phase::New) {
        return phase_ == Phase::Opened;
    }
    phase_ = Phase::Ended;
    std::vector<std::uint8_t> header;
    if (format_ == CaptureFormat::Pcapng) {
        AppendPcapngHeader(header, "Lattice", LinkTypeUsb20);
    } else {
        AppendPcapHeader(header, LinkTypeUsb20);
    }
    int error = file_->Open(path_);
    if (error == 0) {
        // The ring holds at least a few of the largest records.
        ring_ = std::make_unique<ByteRing>(std::max<std::size_t>(options_.queueBytes, MinQueue));
        CaptureFileDrain headerDrain(*ring_, *file_, format_, 0);
        if (!headerDrain.WriteDirect(header)) {
            error = headerDrain.Error();
            file_->Close();
            ring_.reset();
        }
    }
    if (error != 0) {
        SetError("Cannot save the recording to " + Quoted(path_) + ": " +
                 OutputFileErrorText(error) + ".");
        return false;
    }
    // The ring's records follow the headers in the file.
    drain_ = std::make_unique<CaptureFileDrain>(*ring_, *file_, format_, header.size());
    phase_ = Phase::Opened;
    return true;
}

void CaptureFileWriter::Start() {
    if (phase_ == Phase::New && !Open()) {
        Report(Error());
        return;
    }
    if (phase_ != Phase::Opened) {
        return;
    }
    phase_ = Phase::Saving;
    const std::uint64_t now = CaptureClock::RealtimeNs();
    clock_.Begin(options_.recordingStartNs != 0 ? options_.recordingStartNs : now);
    startNs_.store(clock_.StartNs(), std::memory_order_relaxed);
    fileSpeed_ = FileSpeed(options_.interfaceSpeed);
    if (format_ == CaptureFormat::Pcapng) {
        PutEvent(CaptureStartedEvent(fileSpeed_), now); // the saving starts now
        ring_->Commit();
    }
    accepting_.store(true);
    if (!thread_.Start([this] { return WriterThread(); })) {
        accepting_.store(false);
        file_->Close();
        phase_ = Phase::Ended;
        SetError("Cannot save the recording to " + Quoted(path_) +
                 ": the writer thread could not be started.");
        Report(Error());
    }
}

void CaptureFileWriter::OnElement(usbdk::UsbElement* element) {
    if (accepting_.load(std::memory_order_relaxed)) {
        producing_.store(true);
        if (accepting_.load()) {
            Save(*element);
        }
        producing_.store(false, std::memory_order_release);
    }
    if (next != nullptr) {
        next->OnElement(element);
    }
}

void CaptureFileWriter::Stop() {
    StopSaving();
}

void CaptureFileWriter::StopSaving() {
    if (phase_ != Phase::Saving) {
        return;
    }
    phase_ = Phase::Ended;
    accepting_.store(false);
    // The recording thread is at most inside one element; after this it leaves the ring alone.
    while (producing_.load()) {
        std::this_thread::yield();
    }
    {
        std::unique_lock lock(mutex_);
        finish_ = true;
        wake_.notify_one();
        drained_.wait(lock, [this] { return writerDone_; });
    }
    // The writer thread ends by itself; it may still be inside its error report, which can wait
    // for this very thread to show it, so the join is bounded (the destructor of thread_ joins).
    thread_.Join(100);
    const std::uint64_t dropped = PacketsDropped();
    if (dropped > 0) {
        Report(std::to_string(dropped) + (dropped == 1 ? " packet was" : " packets were") +
               " not saved: the disk was too slow.");
    }
}

std::uint64_t CaptureFileWriter::BytesWritten() const {
    return drain_ ? drain_->BytesWritten() : 0;
}

std::uint64_t CaptureFileWriter::PacketsWritten() const {
    return drain_ ? drain_->PacketsWritten() : 0;
}

std::string CaptureFileWriter::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void CaptureFileWriter::SetError(std::string text) {
    std::lock_guard lock(mutex_);
    error_ = std::move(text);
}

void CaptureFileWriter::Report(const std::string& text) const {
    if (options_.callback != nullptr) {
        const std::wstring detail = platform::FromUtf8(text);
        options_.callback(usbdk::AnalyzerStatus::Warning, options_.context, detail.c_str());
    }
}

void CaptureFileWriter::Save(const usbdk::UsbElement& element) {
    switch (element.GetKind()) {
    case usbdk::UsbElementKind::Packet:
        PutPacket(static_cast<const usbdk::UsbPacketElement&>(element).packet);
        break;
    case usbdk::UsbElementKind::StartOfFrame: {
        const usbdk::UsbPacket& sof =
            static_cast<const usbdk::UsbStartOfFrameElement&>(element).packet;
        clock_.OnStartOfFrame(sof.time, sof.speed == usbdk::UsbSpeed::High ? 125e-6 : 1e-3);
        PutPacket(sof);
        break;
    }
    case usbdk::UsbElementKind::Transaction: {
        const auto& t = static_cast<const usbdk::UsbTransactionElement&>(element);
        PutPacket(t.token);
        PutPacket(t.data);
        PutPacket(t.handshake);
        break;
    }
    case usbdk::UsbElementKind::SplitTransaction: {
        const auto& t = static_cast<const usbdk::UsbSplitTransactionElement&>(element);
        PutPacket(t.split);
        PutPacket(t.token);
        PutPacket(t.data);
        PutPacket(t.handshake);
        break;
    }
    case usbdk::UsbElementKind::ExtendedTransaction: {
        const auto& t = static_cast<const usbdk::UsbExtendedTransactionElement&>(element);
        PutPacket(t.token);
        PutPacket(t.extendedToken);
        PutPacket(t.handshake);
        break;
    }
    default:
        if (format_ == CaptureFormat::Pcapng) {
            ElementEventList events;
            const std::size_t n = BusEventsOfElement(element, fileSpeed_, events);
            for (std::size_t i = 0; i < n; ++i) {
                PutEvent(events[i].code, clock_.Stamp(events[i].time));
            }
        }
        break;
    }
    // The element's records go out together.
    ring_->Commit();
    WakeWriter();
}

void CaptureFileWriter::PutPacket(const usbdk::UsbPacket& packet) {
    const std::uint32_t length = packet.bytes.Length();
    if (length == 0) {
        return;
    }
    seen_.store(seen_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    const std::uint64_t timestamp = clock_.StampAndKeep(packet.time);
    const usbdk::UsbSpeed speed = FileSpeed(packet.speed);
    if (format_ == CaptureFormat::Pcapng && speed != fileSpeed_ &&
        PutEvent(SpeedChangedEvent(speed), timestamp)) {
        fileSpeed_ = speed;
    }
    const std::uint32_t captured = std::min(length, WriterSnapLength);
    const bool pcapng = format_ == CaptureFormat::Pcapng;
    const std::uint32_t size =
        pcapng ? EnhancedPacketBlockSize(captured) : PcapRecordHeaderSize + captured;
    if (ring_->Free(size + EventReserve) < size + EventReserve) {
        dropped_.store(dropped_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return;
    }
    if (std::uint8_t* at = ring_->Contiguous(size)) {
        // The usual case: the record is built in place.
        if (pcapng) {
            EncodeEnhancedPacketHeader(at, timestamp, captured, length);
            std::uint8_t* data = at + PcapngEnhancedPacketHeaderSize;
            if (captured <= usbdk::PacketBytes::InlineCapacity) {
                // Tokens, handshakes, SOFs, splits: one word, the padding zeroed by the mask.
                std::uint32_t word = 0;
                std::memcpy(&word, packet.bytes.Data(), usbdk::PacketBytes::InlineCapacity);
                word &= captured == 4 ? 0xFFFFFFFFu : (1u << (8 * captured)) - 1;
                std::memcpy(data, &word, sizeof word);
            } else {
                // Zero the last word first: the packet's bytes overwrite all but the padding.
                const std::uint32_t zero = 0;
                std::memcpy(data + (captured & ~3u), &zero, sizeof zero);
                std::memcpy(data, packet.bytes.Data(), captured);
            }
            EncodeBlockTail(at + size - EnhancedPacketTailSize, size);
        } else {
            EncodePcapRecordHeader(at, timestamp, captured, length);
            std::memcpy(at + PcapRecordHeaderSize, packet.bytes.Data(), captured);
        }
        ring_->Advance(size);
    } else if (pcapng) {
        std::uint8_t header[PcapngEnhancedPacketHeaderSize];
        EncodeEnhancedPacketHeader(header, timestamp, captured, length);
        ring_->Append(header, PcapngEnhancedPacketHeaderSize);
        ring_->Append(packet.bytes.Data(), captured);
        ring_->Append(Zeros, PcapngPadding(captured));
        std::uint8_t tail[EnhancedPacketTailSize];
        EncodeBlockTail(tail, size);
        ring_->Append(tail, sizeof tail);
    } else {
        std::uint8_t header[PcapRecordHeaderSize];
        EncodePcapRecordHeader(header, timestamp, captured, length);
        ring_->Append(header, PcapRecordHeaderSize);
        ring_->Append(packet.bytes.Data(), captured);
    }
}

bool CaptureFileWriter::PutEvent(BusEventCode code, std::uint64_t timestampNs) {
    if (ring_->Free(PcapngEventBlockSize) < PcapngEventBlockSize) {
        return false;
    }
    std::uint8_t block[PcapngEventBlockSize];
    EncodeEventBlock(block, code, timestampNs);
    ring_->Append(block, sizeof block);
    return true;
}

void CaptureFileWriter::WakeWriter() {
    // A sleeping writer thread is woken once the ring is an eighth full (UsedSeen may count
    // some bytes already written: then it is woken early); otherwise it looks again after
    // WriterPoll by itself.
    if (writerWaiting_.load(std::memory_order_relaxed) &&
        ring_->UsedSeen() >= ring_->Capacity() / 8 && writerWaiting_.exchange(false)) {
        wake_.notify_one();
    }
}

std::uint32_t CaptureFileWriter::WriterThread() {
    for (;;) {
        if (!drain_->WriteCommitted()) {
            FailWriting(drain_->Error());
            return 1;
        }
        std::unique_lock lock(mutex_);
        if (finish_) {
            break;
        }
        // Writes go out in runs of at least WriterBatch, or every WriterPoll: a writer thread
        // that followed the recording thread closely would keep taking the cache lines it
        // writes away from it.
        if (drain_->Queued() < WriterBatch) {
            writerWaiting_.store(true);
            wake_.wait_for(lock, WriterPoll);
            writerWaiting_.store(false);
        }
    }
    // The recording thread has left the ring for good: write what it left, the statistics, and
    // close.
    if (!drain_->WriteCommitted()) {
        FailWriting(drain_->Error());
        return 1;
    }
    int error = 0;
    if (format_ == CaptureFormat::Pcapng) {
        std::vector<std::uint8_t> statistics;
        AppendInterfaceStatistics(statistics, CaptureClock::RealtimeNs(), clock_.StartNs(),
                                  PacketsSeen(), PacketsDropped());
        if (!drain_->WriteDirect(statistics)) {
            error = drain_->Error();
        }
    }
    const int closeError = file_->Close();
    if (error == 0) {
        error = closeError;
    }
    if (error != 0) {
        SetError("Saving the recording to " + Quoted(path_) +
                 " failed at its end: " + OutputFileErrorText(error) + ".");
    }
    {
        std::lock_guard lock(mutex_);
        writerDone_ = true;
        drained_.notify_all();
    }
    if (error != 0) {
        Report(Error());
    }
    return error == 0 ? 0 : 1;
}

void CaptureFileWriter::FailWriting(int error) {
    accepting_.store(false);
    file_->Close();
    SetError("Saving the recording to " + Quoted(path_) + " stopped: " +
             OutputFileErrorText(error) + ". The file keeps what was saved until then.");
    {
        std::lock_guard lock(mutex_);
        writerDone_ = true;
        drained_.notify_all();
    }
    Report(Error());
}

} // namespace capture
