#pragma once

// What `lattice-capture stats` reports about one capture file: the file is read through
// CaptureFileReader, its packets grouped by the TransactionAssembler and its bus events turned
// into elements, all counted by BusStatistics.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "capture/CaptureFileReader.h"
#include "capture/CaptureSurvey.h"
#include "tools/BusStatistics.h"
#include "usbdk/UsbSpeed.h"

namespace tools {

struct CaptureSummary {
    std::string path;
    capture::CaptureFormat format = capture::CaptureFormat::Pcap;
    std::uint64_t fileBytes = 0;
    capture::CaptureSurvey survey;
    // Seconds from the first to the last record with a time.
    double durationSeconds = 0;
    // Records of the file: USB packets, zero-length packet records (skipped), text events of an
    // exported-PDU interface, event blocks (pcapng custom blocks), and records that are neither
    // USB nor events (skipped). Every one but the event blocks is a packet record for libpcap
    // and Wireshark's tools.
    std::uint64_t packetRecords = 0;
    std::uint64_t emptyRecords = 0;
    std::uint64_t textEvents = 0;
    std::uint64_t eventBlocks = 0;
    std::uint64_t foreignRecords = 0;
    std::unique_ptr<BusStatistics> statistics = std::make_unique<BusStatistics>();
    // The damage that ended the reading early (what() of the CaptureFileError: file, reason and
    // byte); empty when the file was read to its end. The figures cover what came before it.
    std::string damage;
};

// Reads the whole file, or up to its damage (see `damage`). Throws capture::CaptureFileError
// when it cannot be opened or is damaged within its start (what() names the file, the reason and
// the byte).
CaptureSummary SummariseCapture(const std::string& path,
                                std::optional<usbdk::UsbSpeed> speedOverride = std::nullopt);

} // namespace tools
