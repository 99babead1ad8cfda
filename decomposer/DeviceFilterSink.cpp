#include "decomposer/DeviceFilterSink.h"

#include "usbdk/UsbElement.h"
#include "usbdk/UsbElementKind.h"
#include "usbdk/UsbPacket.h"
#include "usbdk/UsbPid.h"
#include "usbdk/UsbSplitTransactionElement.h"
#include "usbdk/UsbTransactionElement.h"

#include <cmath>

namespace {

struct Target {
    bool known = false;
    std::uint8_t address = 0;
    std::uint8_t endpoint = 0;
};

// The address and endpoint a token packet names (IN, OUT, SETUP or PING with both bytes).
Target TargetOf(const usbdk::UsbPacket& token) {
    if (token.extended || token.bytes.Length() < 3) {
        return {};
    }
    const std::uint8_t pid = token.bytes[0];
    if (pid != usbdk::Pid::In && pid != usbdk::Pid::Out && pid != usbdk::Pid::Setup &&
        pid != usbdk::Pid::Ping) {
        return {};
    }
    const std::uint8_t b1 = token.bytes[1];
    const std::uint8_t b2 = token.bytes[2];
    return {true, static_cast<std::uint8_t>(b1 & 0x7F),
            static_cast<std::uint8_t>(((b1 >> 7) | (b2 << 1)) & 0x0F)};
}

// One byte time on the bus in thirds of a nanosecond.
std::uint64_t ByteUnits(usbdk::UsbSpeed speed) {
    switch (speed) {
    case usbdk::UsbSpeed::Low:
    case usbdk::UsbSpeed::LowPre:
        return 16000; // 5333.3 ns
    case usbdk::UsbSpeed::Full:
        return 2000; // 666.7 ns
    default:
        return 50; // 16.7 ns
    }
}

// A packet's bus time as the decomposer marks it: its bytes plus one.
std::uint64_t PacketUnits(const usbdk::UsbPacket& packet) {
    const std::uint32_t length = packet.bytes.Length();
    return length == 0 ? 0 : (static_cast<std::uint64_t>(length) + 1) * ByteUnits(packet.speed);
}

std::size_t WindowOf(std::int64_t second) {
    return static_cast<std::size_t>(static_cast<std::uint64_t>(second) & 1u);
}

} // namespace

DeviceFilterSink::DeviceFilterSink() = default;

void DeviceFilterSink::Start() {
    for (auto& seen : endpointsSeen) {
        seen.store(0, std::memory_order_relaxed);
    }
    for (Window& window : windows) {
        window.second.store(NoSecond, std::memory_order_relaxed);
        for (auto& units : window.units) {
            units.store(0, std::memory_order_relaxed);
        }
    }
    latestSecond.store(NoSecond, std::memory_order_release);
}

void DeviceFilterSink::Stop() {}

void DeviceFilterSink::SetFilter(std::optional<DeviceFilter> filter) {
    std::uint32_t word = 0;
    if (filter) {
        word = FilterSet | filter->address;
        if (filter->endpoint) {
            word |= EndpointSet | (static_cast<std::uint32_t>(*filter->endpoint) << 8);
        }
    }
    filterWord.store(word, std::memory_order_relaxed);
}

std::optional<DeviceFilter> DeviceFilterSink::GetFilter() const {
    const std::uint32_t word = filterWord.load(std::memory_order_relaxed);
    if ((word & FilterSet) == 0) {
        return std::nullopt;
    }
    DeviceFilter filter;
    filter.address = static_cast<std::uint8_t>(word & 0x7F);
    if ((word & EndpointSet) != 0) {
        filter.endpoint = static_cast<std::uint8_t>((word >> 8) & 0x0F);
    }
    return filter;
}

void DeviceFilterSink::OnElement(usbdk::UsbElement* element) {
    if (element == nullptr) {
        return;
    }
    const usbdk::UsbElementKind kind = element->GetKind();
    if (kind == usbdk::UsbElementKind::Transaction ||
        kind == usbdk::UsbElementKind::SplitTransaction) {
        Target target;
        double time = 0.0;
        std::uint64_t units = 0;
        if (kind == usbdk::UsbElementKind::Transaction) {
            const auto& t = static_cast<const usbdk::UsbTransactionElement&>(*element);
            target = TargetOf(t.token);
            time = t.token.time;
            units = PacketUnits(t.token) + PacketUnits(t.data) + PacketUnits(t.handshake);
        } else {
            const auto& s = static_cast<const usbdk::UsbSplitTransactionElement&>(*element);
            target = TargetOf(s.token);
            time = s.token.time;
            units = PacketUnits(s.split) + PacketUnits(s.token) + PacketUnits(s.data) +
                    PacketUnits(s.handshake);
        }
        if (target.known) {
            Count(target.address, target.endpoint, time, units);
        }
        const std::uint32_t word = filterWord.load(std::memory_order_relaxed);
        if ((word & FilterSet) != 0) {
            const bool matches =
                target.known && target.address == (word & 0x7F) &&
                ((word & EndpointSet) == 0 || target.endpoint == ((word >> 8) & 0x0F));
            if (!matches) {
                return; // another device's transaction: not marked
            }
        }
    }
    if (next != nullptr) {
        next->OnElement(element);
    }
}

void DeviceFilterSink::Count(std::uint8_t address, std::uint8_t endpoint, double time,
                             std::uint64_t units) {
    auto& seen = endpointsSeen[address];
    const auto bit = static_cast<std::uint16_t>(1u << endpoint);
    const std::uint16_t endpoints = seen.load(std::memory_order_relaxed);
    if ((endpoints & bit) == 0) {
        seen.store(static_cast<std::uint16_t>(endpoints | bit), std::memory_order_relaxed);
    }
    // Times far outside any recording (unset, or not finite) count towards no second.
    if (!(std::fabs(time) < 1e15)) {
        return;
    }
    const auto second = static_cast<std::int64_t>(std::floor(time));
    Window& window = windows[WindowOf(second)];
    if (window.second.load(std::memory_order_relaxed) != second) {
        // A new second: this window held one at least two seconds old (or none).
        window.second.store(NoSecond, std::memory_order_relaxed);
        for (auto& counter : window.units) {
            counter.store(0, std::memory_order_relaxed);
        }
        window.second.store(second, std::memory_order_release);
    }
    auto& counter = window.units[address];
    counter.store(counter.load(std::memory_order_relaxed) + units, std::memory_order_relaxed);
    if (latestSecond.load(std::memory_order_relaxed) < second) {
        latestSecond.store(second, std::memory_order_release);
    }
}

std::vector<DeviceFilterSink::AddressSeen> DeviceFilterSink::Seen() const {
    // The last whole second: the one before the latest second that has traffic.
    const std::int64_t latest = latestSecond.load(std::memory_order_acquire);
    const Window* last = nullptr;
    if (latest != NoSecond) {
        const Window& window = windows[WindowOf(latest - 1)];
        if (window.second.load(std::memory_order_acquire) == latest - 1) {
            last = &window;
        }
    }
    std::vector<AddressSeen> seen;
    for (std::size_t address = 0; address < AddressCount; ++address) {
        const std::uint16_t endpoints = endpointsSeen[address].load(std::memory_order_relaxed);
        if (endpoints == 0) {
            continue;
        }
        double share = 0.0;
        if (last != nullptr) {
            share = static_cast<double>(last->units[address].load(std::memory_order_relaxed)) /
                    static_cast<double>(UnitsPerSecond);
        }
        seen.push_back({static_cast<std::uint8_t>(address), endpoints, share});
    }
    return seen;
}
