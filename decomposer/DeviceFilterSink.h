#pragma once

#include "decomposer/DeviceFilter.h"
#include "usbdk/ChainableUsbElementSink.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace usbdk {
struct UsbPacket;
}

// The sink in front of the frame decomposer that singles out one device: with a filter set,
// transactions (plain and split) to or from another address or endpoint, or without a token
// that names one, are not passed on; every other element (start-of-frame, keep-alive, reset,
// suspend, ...) always is, so frames still start and the arrays still reset as before. Without
// a filter every element is passed on.
//
// It also counts, per device address, the bus time of its transactions in the last second of
// bus time, so the user can choose a device from those seen.
//
// Threads: OnElement runs on the recording thread; SetFilter, GetFilter and Seen run on the GUI
// thread. The filter is handed over in one atomic word. The statistics are lock-free: the
// recording thread is their only writer (relaxed atomic counters in two one-second windows),
// and a reader may see a window that is being cleared as partly empty, which only makes one
// look at the statistics low, never wrong for long.
class DeviceFilterSink : public usbdk::ChainableUsbElementSink {
public:
    static constexpr std::size_t AddressCount = 128;

    DeviceFilterSink();

    // A recording begins: the statistics start again; the filter stays.
    void Start() override;
    void OnElement(usbdk::UsbElement* element) override;
    void Stop() override;

    void SetFilter(std::optional<DeviceFilter> filter);
    std::optional<DeviceFilter> GetFilter() const;

    struct AddressSeen {
        std::uint8_t address;
        std::uint16_t endpoints; // bit n: endpoint n was seen
        double busShare;         // of the last whole second of bus time, 0 to 1
    };
    // Every address seen since the recording began, in address order.
    std::vector<AddressSeen> Seen() const;

private:
    // Bus time is counted in thirds of a nanosecond, so that the byte times of every speed are
    // whole numbers (16000 at low, 2000 at full, 50 at high speed).
    static constexpr std::uint64_t UnitsPerSecond = 3'000'000'000ull;
    static constexpr std::int64_t NoSecond = std::numeric_limits<std::int64_t>::min();

    struct Window {
        std::atomic<std::int64_t> second{NoSecond};
        std::array<std::atomic<std::uint64_t>, AddressCount> units{};
    };

    void Count(std::uint8_t address, std::uint8_t endpoint, double time, std::uint64_t units);
    // Makes `second` the window that counts, clearing it when it held an older second.
    void Rotate(std::int64_t second);

    // The filter: 0 when none, else FilterSet | address | endpoint << 8 | EndpointSet.
    static constexpr std::uint32_t FilterSet = 1u << 31;
    static constexpr std::uint32_t EndpointSet = 1u << 30;
    std::atomic<std::uint32_t> filterWord{0};

    // Written by the recording thread only.
    std::array<std::atomic<std::uint16_t>, AddressCount> endpointsSeen{};
    std::array<Window, 2> windows{};
    std::atomic<std::int64_t> latestSecond{NoSecond};
    // The recording thread's own: the window of the second it counts in and where that second
    // begins (-infinity before the first count).
    Window* current = nullptr;
    double currentStart = 0.0;
};
