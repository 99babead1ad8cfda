/*
 * Produces simulated USB bus traffic as a time-ordered run of bus items. Generate() calls Step()
 * until enough bus time is covered; the first step powers, resets and attaches, and later steps
 * play one frame or micro-frame. Traffic is made in two stages: the scheduling methods queue small
 * jobs in work_, and Frame() runs them in order until most of the period is used, carrying the
 * rest over. The jobs drive model_, which appends to pending_, from where Generate() hands items
 * out. Random draws happen both when queueing and when running, so moving one changes the traffic
 * that a seed gives.
 */
#include "sim/TrafficScenario.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "usbdk/UsbPacketCodec.h"

namespace {

using usbdk::UsbSpeed;
namespace Pid = usbdk::Pid;
using InAnswer = BusTrafficModel::InAnswer;

// BusTime counts picoseconds here: 125 microseconds become 125,000,000.
constexpr BusTime Microseconds(std::int64_t us) {
    return BusTime(us * 1000000);
}

// The speed is that of the monitored link, so the low-speed device behind a hub is listed as full
// speed. The table is built during static initialization; static initializers in other source
// files must not rely on it.
const std::vector<ScenarioInfo> Scenarios = {
    {ScenarioId::FullSpeedMouse, L"full-speed-mouse", UsbSpeed::Full},
    {ScenarioId::FullSpeedEnumeration, L"full-speed-enumeration", UsbSpeed::Full},
    {ScenarioId::FullSpeedIsochronous, L"full-speed-isochronous", UsbSpeed::Full},
    {ScenarioId::LowSpeedKeyboard, L"low-speed-keyboard", UsbSpeed::Low},
    {ScenarioId::LowSpeedBehindHub, L"low-speed-behind-hub", UsbSpeed::Full},
    {ScenarioId::HighSpeedBulkStorage, L"high-speed-bulk-storage", UsbSpeed::High},
    {ScenarioId::HighSpeedHubSplit, L"high-speed-hub-split", UsbSpeed::High},
    {ScenarioId::HighSpeedNakStorm, L"high-speed-nak-storm", UsbSpeed::High},
    {ScenarioId::BusResetAndSuspend, L"bus-reset-suspend", UsbSpeed::Full},
    {ScenarioId::DamagedPackets, L"damaged-packets", UsbSpeed::Full},
};

} // namespace

const std::vector<ScenarioInfo>& TrafficScenario::All() {
    return Scenarios;
}

// Exact, case-sensitive match; an unknown name gives null. The pointer refers into the static
// table, so the caller does not own it.
const ScenarioInfo* TrafficScenario::Find(std::wstring_view name) {
    for (const auto& info : Scenarios) {
        if (name == info.name) {
            return &info;
        }
    }
    return nullptr;
}

// Unlike Find(), a missing row throws, so a new ScenarioId needs its row in Scenarios before a
// TrafficScenario can be built from it.
const ScenarioInfo& TrafficScenario::InfoOf(ScenarioId id) {
    for (const auto& info : Scenarios) {
        if (info.id == id) {
            return info;
        }
    }
    throw std::invalid_argument("unknown traffic scenario");
}

TrafficScenario::TrafficScenario(ScenarioId id, std::uint64_t seed)
    : info_(InfoOf(id)), model_(seed, pending_) {
    period_ = info_.linkSpeed == UsbSpeed::High ? Microseconds(125) : Microseconds(1000);
}

// One-shot form: items at or past `duration` are discarded with the local scenario. To continue a
// run, keep the object and call Generate() again with a later end.
BusTimeline TrafficScenario::Make(ScenarioId id, std::uint64_t seed, BusTime duration) {
    TrafficScenario scenario(id, seed);
    BusTimeline timeline;
    scenario.Generate(duration, timeline);
    return timeline;
}

// `until` is an absolute bus time, not a length, and `out` is appended to. Calls with 5 ms and
// then 8 ms give the items before 5 ms and then those from 5 ms up to 8 ms; repeating an earlier
// end adds nothing.
void TrafficScenario::Generate(BusTime until, BusTimeline& out) {
    // Stops once an item at or past `until` exists, because items arrive in time order and no
    // further step can add an earlier one. The size test must come first: back() would otherwise
    // be read from an empty list or from an item already moved out.
    while (pending_.size() == handedOut_ || pending_.back().time < until) {
        Step();
    }
    while (handedOut_ < pending_.size() && pending_[handedOut_].time < until) {
        out.push_back(std::move(pending_[handedOut_++]));
    }
    // Handed-out items stay as moved-from slots until more than 4096 have gathered, which spares
    // most calls the cost of shifting the rest. handedOut_ is an index into pending_ and has to be
    // reset together with the erase.
    if (handedOut_ > 4096) {
        pending_.erase(pending_.begin(),
                       pending_.begin() + static_cast<std::ptrdiff_t>(handedOut_));
        handedOut_ = 0;
    }
}

void TrafficScenario::Step() {
    if (!attached_) {
        attached_ = true;
        Attach();
        return;
    }
    if (info_.id == ScenarioId::BusResetAndSuspend && frames_ > 0) {
        // A cycle of 300 frames with events before frames 60, 150 and 240. Frame() below then
        // raises frames_, so an event is not repeated; the next suspend comes at frame 360.
        switch (frames_ % 300) {
        case 60:
            Suspend();
            break;
        case 150:
            BusReset();
            break;
        case 240:
            PowerCycle();
            break;
        default:
            break;
        }
    }
    Frame();
}

// Power and reset go onto the timeline at once, while Enumerate() just queues jobs for the first
// frames to run. The address assigned here has to agree with the one ScheduleFrame() talks to,
// such as 3 for the mouse.
void TrafficScenario::Attach() {
    model_.AdvanceTo(Microseconds(model_.Uniform(2, 40)));
    model_.Event(BusItemKind::PowerOn);
    model_.Wait(Microseconds(model_.Uniform(2000, 6000)));
    BusReset();
    const UsbSpeed speed = info_.linkSpeed;
    switch (info_.id) {
    case ScenarioId::FullSpeedMouse:
    case ScenarioId::BusResetAndSuspend:
    case ScenarioId::DamagedPackets:
        Enumerate({speed, 0, 0}, 3, 8);
        break;
    case ScenarioId::FullSpeedEnumeration:
        Enumerate({speed, 0, 0}, 5, 64);
        break;
    case ScenarioId::FullSpeedIsochronous:
        Enumerate({speed, 0, 0}, 6, 64);
        break;
    case ScenarioId::LowSpeedKeyboard:
        Enumerate({speed, 0, 0}, 2, 8);
        break;
    case ScenarioId::LowSpeedBehindHub:
        Enumerate({UsbSpeed::Full, 0, 0}, 1, 64);
        Enumerate({UsbSpeed::Low, 0, 0, true}, 2, 8);
        break;
    case ScenarioId::HighSpeedBulkStorage:
    case ScenarioId::HighSpeedNakStorm:
        Enumerate({speed, 0, 0}, 4, 64);
        break;
    case ScenarioId::HighSpeedHubSplit:
        Enumerate({speed, 0, 0}, 1, 64);
        break;
    }
}

// Places a reset of 10 to 20 ms and restarts frame timing after it. frameNumber_ and frames_ run
// on and queued jobs are kept; a caller that wants them dropped clears work_ first, as
// PowerCycle() does.
void TrafficScenario::BusReset() {
    const BusTime start = model_.Now();
    const BusTime length = Microseconds(model_.Uniform(10000, 20000));
    model_.Event(BusItemKind::ResetBegins);
    if (info_.linkSpeed == UsbSpeed::High) {
        // Device chirp K, then the host's chirp K-J pairs; the handshake ends within 7 ms.
        model_.Wait(Microseconds(model_.Uniform(2500, 7000)));
        model_.Event(BusItemKind::HighSpeedHandshake,
                     static_cast<std::uint8_t>(model_.Uniform(0, 3)));
    }
    // The length is measured from `start`: with a 12 ms reset and the handshake at 7 ms, this
    // covers the remaining 5 ms. The 10 ms minimum keeps the end of the reset behind the latest
    // handshake.
    model_.AdvanceTo(start + length);
    model_.Event(BusItemKind::ResetEnds);
    model_.Wait(Microseconds(model_.Uniform(20, 200)));
    nextFrame_ = model_.Now();
    microframe_ = 0;
    // After a reset the endpoints begin again with DATA0, which is what a missing entry means to
    // Toggle().
    toggles_.clear();
}

void TrafficScenario::Suspend() {
    // The bus went idle at the end of the last frame's traffic; resume signalling lasts 20 ms.
    work_.clear();
    model_.Event(BusItemKind::SuspendBegins);
    // 5 to 30 ms of suspend plus the resume time puts 25 to 50 ms between the two events.
    model_.Wait(Microseconds(model_.Uniform(5000, 30000) + 20000));
    model_.Event(BusItemKind::SuspendEnds);
    model_.Wait(Microseconds(model_.Uniform(10, 100)));
    // The previous nextFrame_ now lies in the past, so frames restart from here. Unlike a reset, a
    // suspend leaves toggles_ alone and the endpoints carry on their DATA0/DATA1 sequence.
    nextFrame_ = model_.Now();
}

// Drops the work meant for the device that lost power, then brings it up from address 0. The
// enumeration arguments repeat those in Attach() for this scenario, so the polls in
// ScheduleFrame() find the device at address 3 again.
void TrafficScenario::PowerCycle() {
    work_.clear();
    model_.Event(BusItemKind::PowerOff);
    model_.Wait(Microseconds(model_.Uniform(20000, 60000)));
    model_.Event(BusItemKind::PowerOn);
    model_.Wait(Microseconds(model_.Uniform(2000, 6000)));
    BusReset();
    Enumerate({info_.linkSpeed, 0, 0}, 3, 8);
}

void TrafficScenario::Frame() {
    model_.AdvanceTo(nextFrame_);
    const BusTime frameStart = model_.Now();
    if (info_.linkSpeed == UsbSpeed::Low) {
        model_.Event(BusItemKind::KeepAlive);
        model_.IdleBits(UsbSpeed::Low, 3, 6);
    } else {
        model_.Sof(info_.linkSpeed, frameNumber_);
    }
    ScheduleFrame();
    // Jobs may start during the first 85% of the period: 850 of 1000 microseconds, or 106.25 of
    // 125. The limit is tested between jobs, not inside them, so the remaining 15% is room for the
    // last job to finish before the next frame marker.
    const BusTime budget = period_ * 85 / 100;
    while (!work_.empty() && model_.Now() - frameStart < budget) {
        auto job = std::move(work_.front());
        work_.pop_front();
        job();
    }
    nextFrame_ = frameStart + period_;
    ++frames_;
    // At high speed frames_ counts micro-frames, but the 11-bit frame number moves once per eight
    // of them, so eight SOFs in a row carry the same number. It wraps from 2047 to 0.
    if (info_.linkSpeed == UsbSpeed::High) {
        if (++microframe_ == 8) {
            microframe_ = 0;
            frameNumber_ = (frameNumber_ + 1) & 0x7FF;
        }
    } else {
        frameNumber_ = (frameNumber_ + 1) & 0x7FF;
    }
}

// New jobs go behind those left over from earlier frames. Enumeration therefore completes before
// regular traffic begins, and a periodic transfer can slip to a later frame while the queue is
// long.
void TrafficScenario::ScheduleFrame() {
    switch (info_.id) {
    case ScenarioId::FullSpeedMouse:
    case ScenarioId::BusResetAndSuspend:
        if (frames_ % 8 == 0) {
            InterruptIn({UsbSpeed::Full, 3, 1}, 0.75, 4);
        }
        if (info_.id == ScenarioId::BusResetAndSuspend && frames_ % 100 == 50) {
            // Link power management request: EXT token, LPM extended token, ACK or NYET.
            work_.push_back([this] {
                model_.Extended({UsbSpeed::Full, 3, 0}, Pid::Data0,
                                static_cast<std::uint16_t>(model_.Uniform(0, 0x7FF)),
                                model_.Chance(0.5) ? Pid::Ack : Pid::Nyet);
            });
        }
        break;
    case ScenarioId::FullSpeedEnumeration:
        // The empty-queue test keeps new requests from piling up while the enumeration or the
        // previous read is still running.
        if (work_.empty() && frames_ % 50 == 0) {
            const std::uint8_t index = static_cast<std::uint8_t>(model_.Uniform(0, 3));
            // GET_DESCRIPTOR for string 0 to 3 in language 0x0409, asking for up to 255 bytes. The
            // answer is 2 to 90 bytes long; 90 bytes go out as packets of 64 and 26.
            const std::uint8_t request[8] = {0x80, 6, index, 3, 0x09, 0x04, 0xFF, 0};
            ControlRead({UsbSpeed::Full, 5, 0}, request,
                        static_cast<std::uint16_t>(model_.Uniform(2, 90)), 64);
        }
        break;
    case ScenarioId::FullSpeedIsochronous:
        // Isochronous transfers have no handshake, hence the 0 in its place, and at full speed
        // they stay on DATA0 without using Toggle().
        work_.push_back([this] {
            model_.Out({UsbSpeed::Full, 6, 2}, Pid::Data0, model_.RandomPayload(192), 0);
        });
        work_.push_back([this] {
            model_.In({UsbSpeed::Full, 6, 3}, InAnswer::Isochronous, Pid::Data0,
                      model_.RandomPayload(model_.Chance(0.1) ? 100 : 96));
        });
        if (frames_ % 8 == 0) {
            InterruptIn({UsbSpeed::Full, 6, 4}, 0.5, 3);
        }
        break;
    case ScenarioId::LowSpeedKeyboard:
        if (frames_ % 10 == 0) {
            InterruptIn({UsbSpeed::Low, 2, 1}, 0.85, 8);
        }
        break;
    case ScenarioId::LowSpeedBehindHub:
        if (frames_ % 10 == 0) {
            InterruptIn({UsbSpeed::Low, 2, 1, true}, 0.85, 8);
        }
        if (frames_ % 32 == 0) {
            InterruptIn({UsbSpeed::Full, 1, 1}, 0.9, 1);
        }
        break;
    case ScenarioId::HighSpeedBulkStorage:
        // One command adds 10 to 67 jobs, so the queue ends between 64 and 130 long and a transfer
        // normally spans several micro-frames.
        while (work_.size() < 64) {
            BulkStorageCommand();
        }
        break;
    case ScenarioId::HighSpeedNakStorm:
        while (work_.size() < 192) { // more than a micro-frame holds
            NakStormRound();
        }
        break;
    case ScenarioId::HighSpeedHubSplit:
        // The split transaction follows the micro-frames of one 1 ms frame: start split in 0,
        // complete splits in 2 to 4 while splitState_ shows one outstanding. Leaving out
        // micro-frame 1 gives the hub time for the full-speed side.
        if (microframe_ == 0) {
            SplitInterruptIn();
        }
        if (microframe_ >= 2 && microframe_ <= 4 && splitState_ != 0) {
            SplitInterruptIn();
        }
        if (microframe_ == 1) {
            SplitIsochronousOut();
        }
        // microframe_ and frames_ start at 0 together and this scenario has no later reset, so the
        // remainder 6 of 16 selects micro-frame 6 of every second frame, once per 2 ms.
        if (microframe_ == 6 && frames_ % 16 == 6) {
            SplitBulkOut();
        }
        if (microframe_ == 5) {
            // A high-bandwidth isochronous camera: three packets in one micro-frame.
            work_.push_back([this] {
                // The data PID tells how many packets still follow in the micro-frame: DATA2 two,
                // DATA1 one, DATA0 none. That is why just the last one may be shorter than 1024
                // bytes.
                const BusTrafficModel::Target camera{UsbSpeed::High, 6, 5};
                model_.In(camera, InAnswer::Isochronous, Pid::Data2, model_.RandomPayload(1024));
                model_.In(camera, InAnswer::Isochronous, Pid::Data1, model_.RandomPayload(1024));
                model_.In(
                    camera, InAnswer::Isochronous, Pid::Data0,
                    model_.RandomPayload(static_cast<std::uint32_t>(model_.Uniform(0, 1024))));
            });
        }
        if (microframe_ == 7 && frames_ % 32 == 7) {
            work_.push_back([this] {
                // For OUT, MDATA announces that another packet follows in this micro-frame, and
                // DATA1 closes a pair.
                const BusTrafficModel::Target speaker{UsbSpeed::High, 6, 6};
                model_.Out(speaker, Pid::MData, model_.RandomPayload(512), 0);
                model_.Out(speaker, Pid::Data1, model_.RandomPayload(200), 0);
            });
        }
        if (frames_ % 64 == 3) {
            InterruptIn({UsbSpeed::High, 1, 1}, 0.95, 1);
        }
        break;
    case ScenarioId::DamagedPackets:
        if (frames_ % 2 == 0) {
            DamagedTransaction();
        }
        break;
    }
}

// Returns the current toggle, false for DATA0, and flips it for the next packet. The key is
// address and endpoint number, so address 4, endpoint 2 becomes 0x42. Direction is not part of it:
// IN and OUT need different endpoint numbers to keep separate sequences.
bool TrafficScenario::Toggle(const Target& device) {
    bool& toggle = toggles_[static_cast<std::uint16_t>(device.address << 4 | device.endpoint)];
    const bool current = toggle;
    toggle = !toggle;
    return current;
}

// Queues the enumeration of one device. Requests up to SET_ADDRESS go to `device` as passed, with
// address 0, and the later ones to the copy holding newAddress, which keeps the speed and the
// other Target fields.
void TrafficScenario::Enumerate(const Target& device, std::uint8_t newAddress,
                                std::uint16_t maxPacket) {
    Target addressed = device;
    addressed.address = newAddress;
    const std::uint8_t getDevice8[8] = {0x80, 6, 0, 1, 0, 0, 0x40, 0};
    // The first read asks for 64 bytes but is answered with one packet: 8 bytes if maxPacket is 8,
    // the full 18 if it is 64.
    ControlRead(device, getDevice8, std::min<std::uint16_t>(18, maxPacket), maxPacket);
    const std::uint8_t setAddress[8] = {0x00, 5, newAddress, 0, 0, 0, 0, 0};
    ControlWrite(device, setAddress);
    const std::uint8_t getDevice[8] = {0x80, 6, 0, 1, 0, 0, 18, 0};
    ControlRead(addressed, getDevice, 18, maxPacket);
    const std::uint8_t getConfig9[8] = {0x80, 6, 0, 2, 0, 0, 9, 0};
    ControlRead(addressed, getConfig9, 9, maxPacket);
    const std::uint8_t getConfig[8] = {0x80, 6, 0, 2, 0, 0, 34, 0};
    ControlRead(addressed, getConfig, 34, maxPacket);
    if (device.speed != UsbSpeed::High) {
        // A full- or low-speed device has no device qualifier: the request is stalled.
        const std::uint8_t getQualifier[8] = {0x80, 6, 0, 6, 0, 0, 10, 0};
        ControlRead(addressed, getQualifier, 10, maxPacket, true);
    }
    const std::uint8_t setConfiguration[8] = {0x00, 9, 1, 0, 0, 0, 0, 0};
    ControlWrite(addressed, setConfiguration);
}

// Queues setup, data and status stages as separate jobs, one per data packet, so a transfer can
// stop at the end of a frame's budget and go on in the next. maxPacket must not be 0, or the data
// loop would not advance.
void TrafficScenario::ControlRead(const Target& device, const std::uint8_t (&request)[8],
                                  std::uint16_t length, std::uint16_t maxPacket, bool stall) {
    // The job runs after the caller's local request array is gone, so the bytes are copied into an
    // object that the lambda can capture by value.
    std::array<std::uint8_t, 8> setup;
    std::copy(std::begin(request), std::end(request), setup.begin());
    work_.push_back([this, device, setup] {
        std::uint8_t bytes[8];
        std::copy(setup.begin(), setup.end(), bytes);
        model_.Setup(device, bytes);
    });
    if (stall) {
        // A stalled request ends at its first IN; no data or status stage follows.
        work_.push_back([this, device] { model_.In(device, InAnswer::Stall, 0, {}); });
        return;
    }
    // The data stage starts with DATA1 in each control transfer, so the toggle is local and does
    // not go through Toggle(). 18 bytes with maxPacket 8 give 8 as DATA1, 8 as DATA0 and 2 as
    // DATA1.
    bool data1 = true;
    for (std::uint16_t offset = 0; offset < length;
         offset = static_cast<std::uint16_t>(offset + maxPacket)) {
        const std::uint32_t chunk = std::min<std::uint32_t>(maxPacket, length - offset);
        const std::uint8_t pid = data1 ? Pid::Data1 : Pid::Data0;
        data1 = !data1;
        work_.push_back([this, device, pid, chunk] {
            while (model_.Chance(0.3)) {
                model_.In(device, InAnswer::Nak, 0, {});
            }
            model_.In(device, InAnswer::Data, pid, model_.RandomPayload(chunk));
        });
    }
    // The status stage runs against the data direction: an empty OUT, always DATA1, which the
    // device may refuse once before accepting it.
    work_.push_back([this, device] {
        if (model_.Chance(0.2)) {
            model_.Out(device, Pid::Data1, {}, Pid::Nak);
        }
        model_.Out(device, Pid::Data1, {}, Pid::Ack);
    });
}

// Handles requests without a data stage. The status stage is then an empty DATA1 from the device,
// preceded by NAKs while it is still busy.
void TrafficScenario::ControlWrite(const Target& device, const std::uint8_t (&request)[8]) {
    std::array<std::uint8_t, 8> setup;
    std::copy(std::begin(request), std::end(request), setup.begin());
    work_.push_back([this, device, setup] {
        std::uint8_t bytes[8];
        std::copy(setup.begin(), setup.end(), bytes);
        model_.Setup(device, bytes);
    });
    work_.push_back([this, device] {
        while (model_.Chance(0.3)) {
            model_.In(device, InAnswer::Nak, 0, {});
        }
        model_.In(device, InAnswer::Data, Pid::Data1, {});
    });
}

// Whether the device has data is drawn when the job runs. Toggle() is called in the data branch
// alone, because a NAK transfers nothing and must leave the sequence as it is.
void TrafficScenario::InterruptIn(const Target& device, double nakChance, std::uint32_t length) {
    work_.push_back([this, device, nakChance, length] {
        if (model_.Chance(nakChance)) {
            model_.In(device, InAnswer::Nak, 0, {});
        } else {
            model_.In(device, InAnswer::Data, Toggle(device) ? Pid::Data1 : Pid::Data0,
                      model_.RandomPayload(length));
        }
    });
}

// Queues one whole command: command block, 8 to 64 data packets in one direction, status block.
// Direction and packet count are drawn now, NAKs and payloads when the jobs run.
void TrafficScenario::BulkStorageCommand() {
    const Target out{UsbSpeed::High, 4, 1};
    const Target in{UsbSpeed::High, 4, 2};
    // Command block: PING until the device has room, then the 31 bytes.
    work_.push_back([this, out] {
        while (model_.Chance(0.3)) {
            model_.Ping(out, Pid::Nak);
        }
        model_.Ping(out, Pid::Ack);
        // NYET still means that the data was taken, and merely that there is no room for another
        // packet, so the toggle advances as it does for ACK.
        model_.Out(out, Toggle(out) ? Pid::Data1 : Pid::Data0, model_.RandomPayload(31),
                   model_.Chance(0.2) ? Pid::Nyet : Pid::Ack);
    });
    const int packets = model_.Uniform(8, 64);
    const bool read = model_.Chance(0.6);
    for (int i = 0; i < packets; ++i) {
        if (read) {
            work_.push_back([this, in] {
                if (model_.Chance(0.1)) {
                    model_.In(in, InAnswer::Nak, 0, {});
                }
                model_.In(in, InAnswer::Data, Toggle(in) ? Pid::Data1 : Pid::Data0,
                          model_.RandomPayload(512));
            });
        } else {
            work_.push_back([this, out] {
                const bool nyet = model_.Chance(0.15);
                model_.Out(out, Toggle(out) ? Pid::Data1 : Pid::Data0, model_.RandomPayload(512),
                           nyet ? Pid::Nyet : Pid::Ack);
                if (nyet) {
                    model_.Ping(out, model_.Chance(0.5) ? Pid::Nak : Pid::Ack);
                }
            });
        }
    }
    // Status block.
    work_.push_back([this, in] {
        model_.In(in, InAnswer::Data, Toggle(in) ? Pid::Data1 : Pid::Data0,
                  model_.RandomPayload(13));
    });
    // About one command in fifty is followed by a link power management request, which the device
    // answers with NYET.
    if (model_.Chance(0.02)) {
        work_.push_back([this] {
            model_.Extended({UsbSpeed::High, 4, 0}, Pid::Data0,
                            static_cast<std::uint16_t>(model_.Uniform(0, 0x7FF)), Pid::Nyet);
        });
    }
}

void TrafficScenario::NakStormRound() {
    // A host controller that polls a bulk IN endpoint with nothing to send: IN and NAK back to
    // back for the whole micro-frame, with the short gaps of a controller that retries at once
    // (about 2.3 million packets per second). Now and then the device has a short packet ready.
    const Target in{UsbSpeed::High, 4, 2};
    // One job is one poll, so ScheduleFrame() can fill the queue by count. About one poll in 500
    // returns data.
    work_.push_back([this, in] {
        if (model_.Chance(0.002)) {
            model_.In(in, InAnswer::Data, Toggle(in) ? Pid::Data1 : Pid::Data0,
                      model_.RandomPayload(13));
            return;
        }
        // The poll is assembled from single packets instead of model_.In() so that this scenario
        // sets its own gaps: 16 to 120 bit times before the NAK and 100 to 250 before the next IN.
        model_.Packet(UsbSpeed::High, usbdk::MakeTokenPacket(Pid::In, in.address, in.endpoint));
        model_.IdleBits(UsbSpeed::High, 16, 120);
        model_.Packet(UsbSpeed::High, usbdk::MakeHandshakePacket(Pid::Nak));
        model_.IdleBits(UsbSpeed::High, 100, 250);
    });
}

// splitState_ is 0 when no transaction is open and 1 after a start split. ScheduleFrame() reads it
// to decide whether a further complete split is needed.
void TrafficScenario::SplitInterruptIn() {
    // A full-speed interrupt endpoint behind port 3 of the high-speed hub at address 1: a start
    // split in micro-frame 0, complete splits in the next micro-frames until the data arrives.
    const Target device{UsbSpeed::High, 5, 1};
    BusTrafficModel::SplitFields fields;
    fields.hubAddress = 1;
    fields.port = 3;
    fields.endpointType = 3;
    if (splitState_ == 0) {
        work_.push_back([this, device, fields] {
            model_.SplitToken(fields);
            model_.Token(device, Pid::In);
            model_.IdleBits(UsbSpeed::High, 40, 200);
        });
        // Set while queueing, not inside the job, so the schedule sees the transaction as open
        // even if the job has to wait for a later frame.
        splitState_ = 1;
        return;
    }
    fields.complete = true;
    const bool last = microframe_ == 4;
    work_.push_back([this, device, fields, last] {
        model_.SplitToken(fields);
        // NYET means the hub has no result yet; splitState_ stays 1 and the next micro-frame asks
        // again. In micro-frame 4 this branch is closed, so the transaction gets a final answer
        // there.
        if (!last && model_.Chance(0.5)) {
            model_.In(device, InAnswer::Nyet, 0, {});
            return;
        }
        // Ten equally likely values: 0 to 5 give data (60%), 6 to 8 a NAK (30%) and 9 an error
        // (10%).
        const int answer = model_.Uniform(0, 9);
        if (answer < 6) {
            model_.In(device, InAnswer::Data, Toggle(device) ? Pid::Data1 : Pid::Data0,
                      model_.RandomPayload(4));
        } else if (answer < 9) {
            model_.In(device, InAnswer::Nak, 0, {});
        } else {
            model_.In(device, InAnswer::Error, 0, {});
        }
        splitState_ = 0;
    });
    // Also closed at queueing time, so that micro-frame 0 begins with a start split even if the
    // last job has not run yet.
    if (last) {
        splitState_ = 0;
    }
}

void TrafficScenario::SplitBulkOut() {
    const Target device{UsbSpeed::High, 5, 2};
    BusTrafficModel::SplitFields start;
    start.hubAddress = 1;
    start.port = 3;
    start.endpointType = 2;
    work_.push_back([this, device, start] {
        model_.SplitToken(start);
        const bool accepted = model_.Chance(0.7);
        model_.Out(device, Toggle(device) ? Pid::Data1 : Pid::Data0, model_.RandomPayload(64),
                   accepted ? Pid::Ack : Pid::Nak);
        // With a NAK the hub has not taken the data, so there is nothing to complete and the job
        // ends.
        if (!accepted) {
            return;
        }
        BusTrafficModel::SplitFields complete = start;
        complete.complete = true;
        // Complete split: OUT token, then the hub's answer without data.
        do {
            model_.SplitToken(complete);
            model_.Token(device, Pid::Out);
            // `continue` goes to the loop condition, which is true, so a NYET repeats the complete
            // split until the ACK leaves the loop. All of it belongs to one job, so the frame
            // budget does not interrupt it.
            if (model_.Chance(0.4)) {
                model_.Handshake(device, Pid::Nyet, false);
                continue;
            }
            model_.Handshake(device, Pid::Ack, false);
            break;
        } while (true);
    });
}

void TrafficScenario::SplitIsochronousOut() {
    const Target device{UsbSpeed::High, 5, 3};
    BusTrafficModel::SplitFields fields;
    fields.hubAddress = 1;
    fields.port = 3;
    fields.endpointType = 1;
    fields.s = true; // all of the payload in this start split
    fields.e = true;
    // An isochronous OUT gets neither a handshake nor a complete split, so this single job is the
    // whole transaction. 188 bytes is the most that one start split carries.
    work_.push_back([this, device, fields] {
        model_.SplitToken(fields);
        model_.Out(device, Pid::Data0,
                   model_.RandomPayload(static_cast<std::uint32_t>(model_.Uniform(1, 188))), 0);
    });
}

void TrafficScenario::DamagedTransaction() {
    const Target device{UsbSpeed::Full, 3, 1};
    work_.push_back([this, device] {
        // Kinds 0 to 5 each produce one sort of damage; 6 to 9 fall to the default, so about four
        // in ten transactions are ordinary.
        const int kind = model_.Uniform(0, 9);
        switch (kind) {
        case 0: { // DATA with a bad CRC16: the host does not acknowledge it
            model_.Token(device, Pid::In);
            usbdk::PacketBytes data =
                usbdk::MakeDataPacket(Pid::Data0, model_.RandomPayload(8).data(), 8);
            // Flips one bit in the last byte, which belongs to the CRC16, leaving PID and payload
            // intact. CRC16 detects any single-bit error.
            data.Data()[data.Length() - 1] ^= static_cast<std::uint8_t>(1 << model_.Uniform(0, 7));
            model_.Packet(UsbSpeed::Full, std::move(data));
            // The 16 to 18 bit times are the span in which a full-speed host or device gives up
            // waiting for an answer.
            model_.IdleBits(UsbSpeed::Full, 16, 18);
            break;
        }
        case 1: { // token with a bad CRC5: no device answers
            usbdk::PacketBytes token =
                usbdk::MakeTokenPacket(Pid::In, device.address, device.endpoint);
            // In the third token byte the low three bits belong to the endpoint number and the
            // upper five are the CRC5. Shifting 0x08 by 0 to 4 gives 0x08 to 0x80, so just the CRC
            // is hit.
            token.Data()[2] ^= static_cast<std::uint8_t>(0x08 << model_.Uniform(0, 4));
            model_.Packet(UsbSpeed::Full, std::move(token));
            model_.IdleBits(UsbSpeed::Full, 16, 18);
            break;
        }
        case 2: { // handshake whose PID halves do not complement each other
            model_.Token(device, Pid::In);
            // The upper half of a PID byte is the complement of the lower half, so flipping any
            // one of the eight bits breaks the match.
            const std::uint8_t bad =
                static_cast<std::uint8_t>(Pid::Ack ^ (1 << model_.Uniform(0, 7)));
            model_.Packet(UsbSpeed::Full, usbdk::PacketBytes(&bad, 1));
            model_.IdleBits(UsbSpeed::Full, 16, 18);
            break;
        }
        case 3: { // DATA packet with a broken PID
            model_.Token(device, Pid::In);
            usbdk::PacketBytes data =
                usbdk::MakeDataPacket(Pid::Data1, model_.RandomPayload(4).data(), 4);
            // 0x10 to 0x80 touch the upper half alone: the type bits still read DATA1 while the
            // check bits disagree.
            data.Data()[0] ^= static_cast<std::uint8_t>(0x10 << model_.Uniform(0, 3));
            model_.Packet(UsbSpeed::Full, std::move(data));
            model_.IdleBits(UsbSpeed::Full, 16, 18);
            break;
        }
        case 4: { // DATA packet cut short
            model_.Token(device, Pid::In);
            usbdk::PacketBytes data =
                usbdk::MakeDataPacket(Pid::Data0, model_.RandomPayload(8).data(), 8);
            // The whole packet is 11 bytes: PID, 8 of payload and 2 of CRC. Keeping 1 to 10
            // therefore loses at least one byte, and a length of 1 leaves the bare PID.
            const std::uint32_t length = static_cast<std::uint32_t>(model_.Uniform(1, 10));
            model_.Packet(UsbSpeed::Full, usbdk::PacketBytes(data.Data(), length));
            model_.IdleBits(UsbSpeed::Full, 16, 18);
            break;
        }
        case 5:
            model_.Event(BusItemKind::SingleEndedOne);
            model_.IdleBits(UsbSpeed::Full, 20, 40);
            break;
        default:
            model_.In(device, model_.Chance(0.6) ? InAnswer::Nak : InAnswer::Data,
                      Toggle(device) ? Pid::Data1 : Pid::Data0, model_.RandomPayload(4));
            break;
        }
    });
}
