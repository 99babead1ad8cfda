#pragma once

// Named, seeded traffic scenarios: each one is an endless, deterministic timeline of one USB
// link (power on, bus reset, enumeration, then its steady traffic and events), produced frame by
// frame so that a simulated unit can draw from it as time passes or as fast as it is read.
//
//     TrafficScenario scenario(ScenarioId::FullSpeedMouse, seed);
//     scenario.Generate(BusTime(until), timeline); // every item that begins before until

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "sim/BusItem.h"
#include "sim/BusTrafficModel.h"

enum class ScenarioId : std::uint8_t {
    FullSpeedMouse,       // interrupt IN polling, mostly NAKed
    FullSpeedEnumeration, // control transfers: descriptors, address, configuration, a STALL
    FullSpeedIsochronous, // audio streaming OUT and IN every frame, no handshakes
    LowSpeedKeyboard,     // low-speed link: keep-alives, interrupt IN at low speed
    LowSpeedBehindHub,    // full-speed link, low-speed keyboard behind a hub: PRE prefixes
    HighSpeedBulkStorage, // micro-frames, bulk IN/OUT near saturation, PING, NYET, LPM
    HighSpeedHubSplit,    // split transactions for full-speed devices behind a high-speed hub
    HighSpeedNakStorm,    // a polling host: high-speed IN tokens answered with NAK, back to back
    BusResetAndSuspend,   // suspend and resume, bus resets, power off and on, on a mouse link
    DamagedPackets,       // bad CRCs, bad PIDs, truncated packets, single-ended ones
};

struct ScenarioInfo {
    ScenarioId id;
    const wchar_t* name;
    usbdk::UsbSpeed linkSpeed; // Low, Full or High
};

class TrafficScenario {
public:
    TrafficScenario(ScenarioId id, std::uint64_t seed);

    static const std::vector<ScenarioInfo>& All();
    // The scenario with this name, or null.
    static const ScenarioInfo* Find(std::wstring_view name);
    static const ScenarioInfo& InfoOf(ScenarioId id);
    const ScenarioInfo& Info() const { return info_; }

    // Appends, in time order, every item that begins before until and was not handed out yet.
    void Generate(BusTime until, BusTimeline& out);

    // The first duration of a scenario.
    static BusTimeline Make(ScenarioId id, std::uint64_t seed, BusTime duration);

private:
    using Target = BusTrafficModel::Target;

    void Step();
    void Attach();
    void BusReset();
    void Suspend();
    void PowerCycle();
    void Frame();
    void ScheduleFrame();
    void Enumerate(const Target& device, std::uint8_t newAddress, std::uint16_t maxPacket);
    void ControlRead(const Target& device, const std::uint8_t (&request)[8], std::uint16_t length,
                     std::uint16_t maxPacket, bool stall = false);
    void ControlWrite(const Target& device, const std::uint8_t (&request)[8]);
    void InterruptIn(const Target& device, double nakChance, std::uint32_t length);
    void BulkStorageCommand();
    void NakStormRound();
    void SplitInterruptIn();
    void SplitBulkOut();
    void SplitIsochronousOut();
    void DamagedTransaction();
    bool Toggle(const Target& device);

    ScenarioInfo info_;
    BusTimeline pending_;
    std::size_t handedOut_ = 0;
    BusTrafficModel model_;
    std::deque<std::function<void()>> work_;

    bool attached_ = false;
    BusTime period_{0};
    BusTime nextFrame_{0};
    std::uint16_t frameNumber_ = 0;
    std::uint8_t microframe_ = 0;
    std::uint64_t frames_ = 0;
    std::map<std::uint16_t, bool> toggles_; // data toggle per (address, endpoint)
    std::uint8_t splitState_ = 0;
};
