#include "capture/ReplayAnalyzer.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <utility>

#include "capture/BusEventElements.h"
#include "platform/TextEncoding.h"
#include "usbdk/UsbElement.h"

namespace capture {

namespace {

// Longest single wait of the recording thread, so that a stop is seen within this time.
constexpr std::uint32_t WaitSliceMilliseconds = 10;
// Bus time between the last record of a pass and the first record of the next.
constexpr double LoopGapSeconds = 0.001;

// The records of a reader up to its first damage, which reads as the end of the file: the
// survey looks at the whole records, and the damage is reported when the replay reaches it.
class UpToDamage : public CaptureFileReader {
public:
    explicit UpToDamage(CaptureFileReader& reader) : reader_(reader) {}

    CaptureFormat Format() const override { return reader_.Format(); }
    bool Next(CaptureRecord& out) override {
        try {
            return !damaged_ && reader_.Next(out);
        } catch (const CaptureFileError&) {
            damaged_ = true;
            return false;
        }
    }
    std::uint64_t BytesRead() const override { return reader_.BytesRead(); }
    std::uint64_t FileSize() const override { return reader_.FileSize(); }
    std::uint64_t EmptyRecordsSkipped() const override { return reader_.EmptyRecordsSkipped(); }
    std::uint64_t ForeignRecordsSkipped() const override { return reader_.ForeignRecordsSkipped(); }
    void LimitReading(std::uint64_t count) override { reader_.LimitReading(count); }

private:
    CaptureFileReader& reader_;
    bool damaged_ = false;
};

} // namespace

ReplayAnalyzer::ReplayAnalyzer(std::string path, const ReplayOptions& options)
    : path_(std::move(path)), options_(options), pacer_(options.speedFactor) {
    {
        const auto surveyed = CaptureFileReader::Open(path_);
        UpToDamage whole(*surveyed);
        survey_ = SurveyCapture(whole, options_.speed);
    }
    reader_ = CaptureFileReader::Open(path_);
}

ReplayAnalyzer* ReplayAnalyzer::Create(std::string path, const ReplayOptions& options) {
    auto* analyzer = new ReplayAnalyzer(std::move(path), options);
    analyzer->AddRef();
    return analyzer;
}

ReplayAnalyzer::~ReplayAnalyzer() {
    StopRecording();
}

void ReplayAnalyzer::StartRecording(usbdk::IUsbElementSink* pElmentSink,
                                    usbdk::StatusCallback callback, void* context) {
    if (pElmentSink == nullptr) {
        throw std::invalid_argument("pElmentSink must not be NULL.");
    }
    if (sink_ != nullptr) {
        throw std::logic_error("The acquisition was already running.");
    }
    if (readerUsed_) {
        reader_ = CaptureFileReader::Open(path_);
        readerUsed_ = false;
    }
    callback_ = callback;
    context_ = context;
    fault_.clear();
    sink_ = pElmentSink;
    playedSeconds_ = 0.0;
    ended_ = false;
    sink_->Start();
    assembler_.BeginRecording(sink_);
    running_ = true;
    stopEvent_.Reset();
    readerUsed_ = true;
    // The file's first record is due now; the thread takes the pacer over when it starts.
    pacer_.Start();
    if (!thread_.Start([this] { return RecordingThread(); })) {
        running_ = false;
        ended_ = true;
        assembler_.EndRecording();
        sink_->Stop();
        sink_ = nullptr;
        throw std::runtime_error("Thread creation failed.");
    }
}

void ReplayAnalyzer::StopRecording() {
    if (sink_ == nullptr) {
        return;
    }
    running_ = false;
    stopEvent_.Set();
    thread_.Join(platform::Infinite); // every wait of the thread is at most one slice
    assembler_.EndRecording();
    sink_->Stop();
    sink_ = nullptr;
    ended_ = true;
}

ReplayPosition ReplayAnalyzer::Position() const {
    ReplayPosition position;
    position.playedSeconds = playedSeconds_;
    position.totalSeconds = totalSeconds_;
    position.totalIsEstimate = !totalKnown_;
    position.ended = ended_;
    return position;
}

usbdk::UsbSpeed ReplayAnalyzer::SpeedOf(const CaptureRecord& record) const {
    if (options_.speed) {
        return *options_.speed;
    }
    // The link type's speed, or the one the file's speed events set; else the survey's.
    return record.speed != usbdk::UsbSpeed::NotSet ? record.speed : survey_.speed.speed;
}

void ReplayAnalyzer::Deliver(std::vector<usbdk::UsbElement*>& elements) {
    if (elements.empty()) {
        return;
    }
    // Transactions that began before the event precede it in the element stream.
    assembler_.Flush();
    for (usbdk::UsbElement* element : elements) {
        sink_->OnElement(element);
        element->Release();
    }
    elements.clear();
}

bool ReplayAnalyzer::WaitUntilDue(double time, double offset) {
    for (;;) {
        if (!running_) {
            return false;
        }
        const std::uint64_t wait = pacer_.MillisecondsUntil(time);
        if (wait == 0) {
            return true;
        }
        // While waiting, the position follows the wall clock up to the record's time.
        playedSeconds_ =
            std::clamp(pacer_.BusSecondsElapsed() - offset, 0.0, std::max(time - offset, 0.0));
        const auto slice =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(wait, WaitSliceMilliseconds));
        if (stopEvent_.Wait(slice)) {
            return false;
        }
    }
}

bool ReplayAnalyzer::PlayPass(double offset, double& lastTime) {
    RecordClock clock;
    BusEventElements events;
    std::vector<usbdk::UsbElement*> elements;
    CaptureRecord record;
    double fileTime = 0.0;
    try {
        while (reader_->Next(record)) {
            fileTime = clock.Seconds(record);
            const double time = offset + fileTime;
            if (!WaitUntilDue(time, offset)) {
                return false;
            }
            if (record.kind == CaptureRecord::Kind::Event) {
                events.OnEvent(record, time, elements);
                Deliver(elements);
            } else {
                events.OnPacket(time, elements);
                Deliver(elements);
                assembler_.PutPacket(record.bytes.data(),
                                     static_cast<std::uint32_t>(record.bytes.size()), time,
                                     SpeedOf(record));
            }
            lastTime = time;
            playedSeconds_ = std::max(fileTime, 0.0);
            if (!totalKnown_ && reader_->BytesRead() > 0) {
                // Extrapolated from the share of the file read: exact for evenly filled files.
                totalSeconds_ = std::max(fileTime, 0.0) * static_cast<double>(reader_->FileSize()) /
                                static_cast<double>(reader_->BytesRead());
            }
        }
    } catch (...) {
        // Whatever went wrong, the elements up to here reach the sink before the report.
        events.Finish(lastTime, elements);
        Deliver(elements);
        assembler_.Flush();
        throw;
    }
    events.Finish(lastTime, elements);
    Deliver(elements);
    assembler_.Flush();
    totalSeconds_ = std::max(fileTime, 0.0);
    totalKnown_ = true;
    playedSeconds_ = totalSeconds_.load();
    return true;
}

std::uint32_t ReplayAnalyzer::RecordingThread() {
    try {
        double offset = 0.0;
        for (;;) {
            double lastTime = offset;
            if (!PlayPass(offset, lastTime)) {
                break; // stopped
            }
            // A pass without a single record would loop without end.
            if (!options_.loop || !running_ || lastTime == offset) {
                break;
            }
            reader_ = CaptureFileReader::Open(path_);
            assembler_.EndRecording();
            assembler_.BeginRecording(sink_);
            offset = lastTime + LoopGapSeconds;
        }
    } catch (const CaptureFileError& error) {
        Report(usbdk::AnalyzerStatus::FatalError,
               std::string(error.what()) + "; the records before it were played");
    } catch (const std::bad_alloc&) {
        Report(usbdk::AnalyzerStatus::OutOfMemory, {});
    } catch (const std::exception& error) {
        Report(usbdk::AnalyzerStatus::FatalError, error.what());
    }
    ended_ = true;
    return 0;
}

void ReplayAnalyzer::Report(usbdk::AnalyzerStatus status, const std::string& detail) {
    fault_ = detail.empty() ? "out of memory" : detail;
    if (callback_ == nullptr || !running_) {
        return; // stopped meanwhile: nobody waits for the report any more
    }
    if (detail.empty()) {
        callback_(status, context_, nullptr);
        return;
    }
    const std::wstring text = platform::FromUtf8(detail);
    callback_(status, context_, text.c_str());
}

void ReplayAnalyzer::HaltCapture() {}

std::uint8_t ReplayAnalyzer::GetBufferUsage() {
    return 0;
}

std::int32_t ReplayAnalyzer::LoadTriggerFile(const wchar_t*) {
    return 0;
}

std::wstring ReplayAnalyzer::GetVendorName() {
    return L"Quillon";
}

std::wstring ReplayAnalyzer::GetProductName() {
    return L"Capture File Replay";
}

std::wstring ReplayAnalyzer::GetSerialNumber() {
    return platform::FromUtf8(std::filesystem::path(path_).filename().string());
}

} // namespace capture
