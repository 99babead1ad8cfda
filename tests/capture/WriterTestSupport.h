#pragma once

// What the capture writer tests share: a sink that keeps what passed it (behind the writer in
// the chain), reading a written file back, running Wireshark's tools on it, a status log and a
// scratch folder.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "capture/CaptureFileReader.h"
#include "usbdk/ChainableUsbElementSink.h"
#include "usbdk/StatusCallback.h"
#include "usbdk/UsbElements.h"

namespace capture::test {

// One packet as the writer should store it: its bytes and its bus time.
struct KeptPacket {
    std::vector<std::uint8_t> bytes;
    double time;
    usbdk::UsbSpeed speed;
    usbdk::UsbElementKind from; // the kind of element it came in
    bool isHandshake = false;   // the handshake slot of a transaction
};

// A bus-event element as it passed: kind, time, duration (resets, suspends), state or result.
struct KeptEvent {
    usbdk::UsbElementKind kind;
    double time;
    double duration = 0.0;
    std::uint8_t value = 0;
};

// Keeps the packets of every element in the order the writer is to store them, and the
// bus-event elements, and passes them on. Elements arrive on the recording thread.
class KeepingSink : public usbdk::ChainableUsbElementSink {
public:
    void Start() override {}
    void Stop() override {}
    void OnElement(usbdk::UsbElement* element) override {
        Keep(element);
        if (next != nullptr) {
            next->OnElement(element);
        }
    }
    std::size_t Elements() const {
        std::lock_guard lock(mutex_);
        return elements_;
    }

private:
    void Keep(usbdk::UsbElement* element) {
        std::lock_guard lock(mutex_);
        ++elements_;
        using K = usbdk::UsbElementKind;
        switch (element->GetKind()) {
        case K::Packet:
            Keep(static_cast<usbdk::UsbPacketElement*>(element)->packet, K::Packet);
            break;
        case K::StartOfFrame:
            Keep(static_cast<usbdk::UsbStartOfFrameElement*>(element)->packet, K::StartOfFrame);
            break;
        case K::Transaction: {
            auto* t = static_cast<usbdk::UsbTransactionElement*>(element);
            Keep(t->token, K::Transaction), Keep(t->data, K::Transaction);
            Keep(t->handshake, K::Transaction, true);
            break;
        }
        case K::SplitTransaction: {
            auto* t = static_cast<usbdk::UsbSplitTransactionElement*>(element);
            Keep(t->split, K::SplitTransaction), Keep(t->token, K::SplitTransaction);
            Keep(t->data, K::SplitTransaction), Keep(t->handshake, K::SplitTransaction, true);
            break;
        }
        case K::ExtendedTransaction: {
            auto* t = static_cast<usbdk::UsbExtendedTransactionElement*>(element);
            Keep(t->token, K::ExtendedTransaction), Keep(t->extendedToken, K::ExtendedTransaction);
            Keep(t->handshake, K::ExtendedTransaction, true);
            break;
        }
        case K::Reset: {
            auto* r = static_cast<usbdk::UsbResetElement*>(element);
            events_.push_back({K::Reset, r->time, r->duration});
            break;
        }
        case K::Suspend: {
            auto* s = static_cast<usbdk::UsbSuspendElement*>(element);
            events_.push_back({K::Suspend, s->time, s->duration});
            break;
        }
        case K::Power:
            events_.push_back({K::Power, element->GetTime(), 0.0,
                               static_cast<usbdk::UsbPowerElement*>(element)->state});
            break;
        case K::HighSpeedHandshake:
            events_.push_back({K::HighSpeedHandshake, element->GetTime(), 0.0,
                               static_cast<usbdk::UsbHighSpeedHandshakeElement*>(element)->result});
            break;
        default:
            events_.push_back({element->GetKind(), element->GetTime()});
            break;
        }
    }

public:
    std::vector<KeptPacket> Packets() const {
        std::lock_guard lock(mutex_);
        return packets_;
    }
    std::vector<KeptEvent> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void Keep(const usbdk::UsbPacket& p, usbdk::UsbElementKind from, bool handshake = false) {
        if (p.bytes.Length() > 0) {
            packets_.push_back({{p.bytes.Data(), p.bytes.Data() + p.bytes.Length()},
                                p.time,
                                p.speed,
                                from,
                                handshake});
        }
    }

    mutable std::mutex mutex_;
    std::size_t elements_ = 0;
    std::vector<KeptPacket> packets_;
    std::vector<KeptEvent> events_;
};

// A record of a written file as the reader gives it.
struct ReadRecord {
    CaptureRecord::Kind kind;
    std::uint64_t timestampNs;
    std::vector<std::uint8_t> bytes;
    BusEventCode event;
    usbdk::UsbSpeed speed;
};

struct ReadBack {
    CaptureFormat format = CaptureFormat::Pcapng;
    std::vector<ReadRecord> records;
    std::string error; // the reader's error when it stopped at damage
};

inline ReadBack ReadFile(const std::string& path) {
    ReadBack back;
    try {
        auto reader = CaptureFileReader::Open(path);
        back.format = reader->Format();
        CaptureRecord r;
        while (reader->Next(r)) {
            back.records.push_back(
                {r.kind, r.timestampNs, {r.bytes.begin(), r.bytes.end()}, r.event, r.speed});
        }
    } catch (const CaptureFileError& e) {
        back.error = e.what();
    }
    return back;
}

inline std::vector<ReadRecord> PacketsOf(const ReadBack& back) {
    std::vector<ReadRecord> out;
    for (const auto& r : back.records) {
        if (r.kind == CaptureRecord::Kind::Packet) {
            out.push_back(r);
        }
    }
    return out;
}

// The file timestamp of a bus time: the start plus the time in ns, rounded to nearest.
inline std::uint64_t ExpectedNs(std::uint64_t startNs, double seconds) {
    return startNs + static_cast<std::uint64_t>(std::llround(seconds * 1e9));
}

// Runs a shell command and returns its standard output (standard error is dropped).
inline std::string Run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    const int rc = ::pclose(pipe);
    if (status != nullptr) {
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return out;
}

inline std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

// Packets `capinfos -c` counts in the file; -1 when its output has no count.
inline long CapinfosPackets(const std::string& path) {
    const std::string out = Run(std::string(LATTICE_CAPINFOS) + " -c -M " + Quote(path));
    const auto at = out.find("Number of packets:");
    return at == std::string::npos ? -1 : std::stol(out.substr(at + 18));
}

// What tshark makes of one USB packet of the file.
struct TsharkPacket {
    int crc5 = -1;  // usbll.crc5.status: 0 bad, 1 good, -1 none
    int crc16 = -1; // usbll.crc16.status
    bool malformed = false;
    bool usbLayer = false; // part of a control transfer tshark decoded above the link layer
    bool BadCrc() const { return crc5 == 0 || crc16 == 0; }
};

struct TsharkChecks {
    int status = -1;                   // tshark's exit status reading the whole file
    std::string malformed;             // what `-Y _ws.malformed` printed
    std::vector<TsharkPacket> packets; // in file order
    long BadCrcs() const {
        long n = 0;
        for (const auto& p : packets) {
            n += p.BadCrc();
        }
        return n;
    }
};

inline std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

inline TsharkChecks RunTshark(const std::string& path) {
    TsharkChecks c;
    const std::string tshark = LATTICE_TSHARK;
    c.malformed = Run(tshark + " -r " + Quote(path) + " -Y _ws.malformed");
    const std::string rows = Run(tshark + " -r " + Quote(path) +
                                     " -Y usbll.pid -T fields -E separator=, -e usbll.crc5.status"
                                     " -e usbll.crc16.status -e _ws.malformed -e usb.src",
                                 &c.status);
    std::size_t start = 0;
    while (start < rows.size()) {
        std::size_t end = rows.find('\n', start);
        if (end == std::string::npos) {
            end = rows.size();
        }
        auto f = SplitFields(rows.substr(start, end - start));
        start = end + 1;
        f.resize(4);
        TsharkPacket p;
        p.crc5 = f[0].empty() ? -1 : std::stoi(f[0]);
        p.crc16 = f[1].empty() ? -1 : std::stoi(f[1]);
        p.malformed = !f[2].empty();
        p.usbLayer = !f[3].empty();
        c.packets.push_back(p);
    }
    return c;
}

#define SKIP_WITHOUT_TOOL(tool)                                                                    \
    do {                                                                                           \
        if (std::string(tool).empty()) {                                                           \
            GTEST_SKIP() << #tool " is not installed (scripts/bootstrap installs it)";             \
        }                                                                                          \
    } while (0)

// Status reports through a StatusCallback, from any thread.
class StatusLog {
public:
    struct Report {
        usbdk::AnalyzerStatus code;
        std::wstring detail;
    };
    static void Callback(usbdk::AnalyzerStatus code, void* context, const wchar_t* detail) {
        auto* self = static_cast<StatusLog*>(context);
        std::lock_guard lock(self->mutex_);
        self->reports_.push_back({code, detail != nullptr ? detail : L""});
    }
    std::vector<Report> Reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

// A fresh folder under the system's temporary folder, removed with its content at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lattice-writer-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        path_ = pattern;
    }
    // LATTICE_KEEP_TEST_FILES=1 keeps the folder, to look at its files.
    ~ScratchFolder() {
        if (std::getenv("LATTICE_KEEP_TEST_FILES") != nullptr) {
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace capture::test
