#pragma once

// EncodedCaptureStream: a unit's capture stream made from a traffic scenario and the
// family's stream encoder (KestrelA1StreamEncoder, MeridianB2StreamEncoder or
// MeridianB6StreamEncoder). Without a scenario the captured bus is idle: nothing is
// attached, so only what the unit itself adds (probe packets, reports) appears.

#include "sim/CaptureStream.h"
#include "sim/TrafficScenario.h"
#include "usbdk/UsbCrc.h"

#include <cmath>
#include <memory>
#include <optional>

namespace sim {

template <class Encoder>
class EncodedCaptureStream : public CaptureStream {
public:
    EncodedCaptureStream(std::optional<ScenarioId> scenario, std::uint64_t seed)
        : scenarioId_(scenario), seed_(seed) {
        Restart();
    }

    void Restart() override {
        scenario_ = scenarioId_ ? std::make_unique<TrafficScenario>(*scenarioId_, seed_) : nullptr;
        encoder_ = Encoder();
        now_ = 0.0;
    }

    void Produce(double seconds, std::vector<std::uint8_t>& out) override {
        if (seconds <= now_) {
            return;
        }
        now_ = seconds;
        if (!scenario_) {
            return;
        }
        timeline_.clear();
        scenario_->Generate(Time(seconds), timeline_);
        for (const auto& item : timeline_) {
            if (Encoder::Carries(item)) {
                encoder_.Encode(item, out);
            }
        }
    }

    double Now() const override { return now_; }

    void AppendDataPacket(const std::uint8_t* payload, std::size_t length,
                          std::vector<std::uint8_t>& out) override {
        BusItem item;
        item.time = Time(now_);
        item.kind = BusItemKind::Packet;
        item.speed = scenario_ ? scenario_->Info().linkSpeed : usbdk::UsbSpeed::High;
        usbdk::PacketBytes bytes(static_cast<std::uint32_t>(length + 3));
        bytes.Data()[0] = 0xC3; // DATA0
        std::copy(payload, payload + length, bytes.Data() + 1);
        const auto crc = usbdk::Crc16(payload, static_cast<std::uint32_t>(length));
        bytes.Data()[length + 1] = static_cast<std::uint8_t>(crc & 0xFF);
        bytes.Data()[length + 2] = static_cast<std::uint8_t>(crc >> 8);
        item.bytes = std::move(bytes);
        Emit(item, out);
    }

    void AppendOverflow(std::vector<std::uint8_t>& out) override {
        Report(BusItemKind::Overflow, out);
    }

    void AppendSameHostController(std::vector<std::uint8_t>& out) override {
        Report(BusItemKind::SameHostController, out);
    }

private:
    static BusTime Time(double seconds) {
        return BusTime(static_cast<std::int64_t>(std::llround(seconds * 1e12)));
    }

    void Report(BusItemKind kind, std::vector<std::uint8_t>& out) {
        BusItem item;
        item.time = Time(now_);
        item.kind = kind;
        Emit(item, out);
    }

    // Encodes an item the unit adds, then closes it so that the decoder handles it now.
    void Emit(const BusItem& item, std::vector<std::uint8_t>& out) {
        if (Encoder::Carries(item)) {
            encoder_.Encode(item, out);
            encoder_.Finish(out);
        }
    }

    std::optional<ScenarioId> scenarioId_;
    std::uint64_t seed_;
    std::unique_ptr<TrafficScenario> scenario_;
    Encoder encoder_;
    BusTimeline timeline_;
    double now_ = 0.0;
};

} // namespace sim
