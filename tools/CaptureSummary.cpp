/*
 * Surveys a capture file first, to learn the bus speed for packets that carry none, then reads it
 * again and hands each record to the transaction assembler or to the maker of bus event elements.
 * Both paths end in the same BusStatistics: the assembler feeds it directly, the event elements go
 * through Deliver. Damage met while reading the records ends the loop but keeps the figures so
 * far; an error from the bounded survey reaches the caller.
 */
#include "tools/CaptureSummary.h"

#include <vector>

#include "capture/BusEventElements.h"
#include "capture/CaptureFileError.h"
#include "hw/common/TransactionAssembler.h"

namespace tools {

namespace {

// Among the records that are not packets, those with this link type count as text events and the
// rest as event blocks.
constexpr std::uint32_t ExportedPduLinkType = 252;

// Empties the list and releases one reference per element once the statistics have seen it, so the
// caller must not use the pointers afterwards.
void Deliver(std::vector<usbdk::UsbElement*>& elements, TransactionAssembler& assembler,
             BusStatistics& statistics) {
    if (elements.empty()) {
        return;
    }
    assembler.Flush(); // transactions come before the events that follow them
    for (usbdk::UsbElement* element : elements) {
        statistics.OnElement(element);
        element->Release();
    }
    elements.clear();
}

// The survey of a file damaged within the part the survey reads: the records before the damage.
capture::CaptureSurvey SurveyUpToDamage(const std::string& path,
                                        std::optional<usbdk::UsbSpeed> speedOverride) {
    try {
        return capture::SurveyCapture(path, speedOverride);
    } catch (const capture::CaptureFileError&) {
        auto reader = capture::CaptureFileReader::Open(path);
        capture::SurveyBounds bounds;
        // Counts the records that read without error, up to the survey's default limit. With
        // damage in the 41st record the count stops at 40, and the second survey is told to end
        // there.
        bounds.records = 0;
        try {
            for (capture::CaptureRecord r;
                 bounds.records < capture::SurveyBounds{}.records && reader->Next(r);) {
                ++bounds.records;
            }
        } catch (const capture::CaptureFileError&) {
            // Where it stops is what the survey may read.
        }
        return capture::SurveyCapture(path, speedOverride, bounds);
    }
}

} // namespace

CaptureSummary SummariseCapture(const std::string& path,
                                std::optional<usbdk::UsbSpeed> speedOverride) {
    CaptureSummary summary;
    summary.path = path;
    summary.survey = SurveyUpToDamage(path, speedOverride);
    auto reader = capture::CaptureFileReader::Open(path);
    summary.format = reader->Format();
    summary.fileBytes = reader->FileSize();

    BusStatistics& statistics = *summary.statistics;
    TransactionAssembler assembler;
    capture::BusEventElements events;
    capture::RecordClock clock;
    std::vector<usbdk::UsbElement*> elements;
    double first = 0;
    double last = 0;
    bool timed = false;

    statistics.Start();
    assembler.BeginRecording(&statistics);
    try {
        for (capture::CaptureRecord r; reader->Next(r);) {
            const double time = clock.Seconds(r);
            // Records without a timestamp move neither end, so they cannot stretch the duration.
            if (r.hasTimestamp) {
                first = timed ? first : time;
                last = time;
                timed = true;
            }
            if (r.kind == capture::CaptureRecord::Kind::Packet) {
                ++summary.packetRecords;
                events.OnPacket(time, elements);
                Deliver(elements, assembler, statistics);
                // The caller's override wins, then the record's own speed, then the surveyed one.
                const usbdk::UsbSpeed speed = speedOverride ? *speedOverride
                                              : r.speed != usbdk::UsbSpeed::NotSet
                                                  ? r.speed
                                                  : summary.survey.speed.speed;
                assembler.PutPacket(r.bytes.data(), static_cast<std::uint32_t>(r.bytes.size()),
                                    time, speed);
            } else {
                ++(r.linkType == ExportedPduLinkType ? summary.textEvents : summary.eventBlocks);
                events.OnEvent(r, time, elements);
                Deliver(elements, assembler, statistics);
            }
        }
    } catch (const capture::CaptureFileError& e) {
        summary.damage = e.what();
    } catch (...) {
        for (usbdk::UsbElement* element : elements) {
            element->Release();
        }
        throw;
    }
    // Reached after damage as well, so the elements Finish adds are still counted before the
    // recording ends.
    events.Finish(last, elements);
    Deliver(elements, assembler, statistics);
    assembler.EndRecording();
    statistics.Stop();

    // Both ends are still 0 when no record had a time, which gives 0.
    summary.durationSeconds = last - first;
    summary.emptyRecords = reader->EmptyRecordsSkipped();
    summary.foreignRecords = reader->ForeignRecordsSkipped();
    return summary;
}

} // namespace tools
