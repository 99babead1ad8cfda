/*
 * Drops the transactions that the filter excludes and measures how much bus time each device
 * address uses. OnElement reads the target from a transaction's token, has Count book it, and only
 * then applies the filter before calling next. Count adds to one of two windows, chosen by whether
 * the second is even or odd; Rotate switches windows when the time leaves the current second, and
 * Seen reads the window of the second before the latest. Start must not run while OnElement does,
 * as both write current and currentStart without synchronisation.
 */
#include "decomposer/DeviceFilterSink.h"

#include "usbdk/UsbElement.h"
#include "usbdk/UsbElementKind.h"
#include "usbdk/UsbPacket.h"
#include "usbdk/UsbPid.h"
#include "usbdk/UsbSplitTransactionElement.h"
#include "usbdk/UsbTransactionElement.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

// While known is false the two zeros mean nothing; with it true they name endpoint 0 of address 0.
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
    // The endpoint straddles the bytes: its lowest bit is the top bit of b1, its other three are
    // the low bits of b2. The mask drops the CRC bits above them. Bytes 0x83 and 0x01 give address
    // 3, endpoint 3.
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

// A transaction's bus time as the decomposer marks it: each present packet's bytes plus one,
// at the speed of its token.
std::uint64_t BusUnits(usbdk::UsbSpeed speed,
                       std::initializer_list<const usbdk::UsbPacket*> packets) {
    std::uint64_t bytes = 0;
    for (const usbdk::UsbPacket* packet : packets) {
        const std::uint32_t length = packet->bytes.Length();
        // An absent packet has length 0 and must not be charged the extra byte. A 3-byte token
        // alone at full speed costs 4 * 2000 = 8000 units, about 2.67 us.
        bytes += length == 0 ? 0 : length + 1;
    }
    return bytes * ByteUnits(speed);
}

std::size_t WindowOf(std::int64_t second) {
    // Adjacent seconds differ in the lowest bit, so they never share a window. The unsigned cast
    // keeps the index at 0 or 1 for negative seconds too: -1 gives 1.
    return static_cast<std::size_t>(static_cast<std::uint64_t>(second) & 1u);
}

} // namespace

DeviceFilterSink::DeviceFilterSink() {
    Start();
}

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
    current = &windows[0];
    // With this start no time passes the range test in Count, so the first counted transaction
    // goes through Rotate, which labels a window before any units are added.
    currentStart = -std::numeric_limits<double>::infinity();
}

// Nothing is cleared, so Seen still answers after a recording, until the next Start.
void DeviceFilterSink::Stop() {}

void DeviceFilterSink::SetFilter(std::optional<DeviceFilter> filter) {
    std::uint32_t word = 0;
    if (filter) {
        // "3.1" becomes the two flags plus 0x103. A single store means that OnElement cannot pair
        // one filter's address with another's endpoint.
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
        if (kind == usbdk::UsbElementKind::Transaction) {
            const auto& t = static_cast<const usbdk::UsbTransactionElement&>(*element);
            target = TargetOf(t.token);
            if (target.known) {
                Count(target.address, target.endpoint, t.token.time,
                      BusUnits(t.token.speed, {&t.token, &t.data, &t.handshake}));
            }
        } else {
            const auto& s = static_cast<const usbdk::UsbSplitTransactionElement&>(*element);
            // The token names the device; the split packet contributes only its bus time.
            target = TargetOf(s.token);
            if (target.known) {
                Count(target.address, target.endpoint, s.token.time,
                      BusUnits(s.token.speed, {&s.split, &s.token, &s.data, &s.handshake}));
            }
        }
        // Loaded once, so that all the tests below use the same filter. Counting is already done,
        // so Seen also lists the devices being hidden.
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
    // TargetOf masks the address to 0-127 and the endpoint to 0-15, which keeps this index and the
    // shift below in range.
    auto& seen = endpointsSeen[address];
    const auto bit = static_cast<std::uint16_t>(1u << endpoint);
    const std::uint16_t endpoints = seen.load(std::memory_order_relaxed);
    if ((endpoints & bit) == 0) {
        // A separate load and store loses no bit because only the recording thread writes here.
        seen.store(static_cast<std::uint16_t>(endpoints | bit), std::memory_order_relaxed);
    }
    // Written as a negation so that NaN, which fails every comparison, enters the branch and is
    // turned away there.
    if (!(time >= currentStart && time < currentStart + 1.0)) {
        // Times far outside any recording (unset, or not finite) count towards no second.
        if (!(std::fabs(time) < 1e15)) {
            return;
        }
        // The limit above also keeps the floored value within std::int64_t, without which this
        // cast would be undefined.
        Rotate(static_cast<std::int64_t>(std::floor(time)));
    }
    auto& counter = current->units[address];
    // All units go to the second in which the token starts, even when the transaction runs on into
    // the next.
    counter.store(counter.load(std::memory_order_relaxed) + units, std::memory_order_relaxed);
}

void DeviceFilterSink::Rotate(std::int64_t second) {
    Window& window = windows[WindowOf(second)];
    if (window.second.load(std::memory_order_relaxed) != second) {
        // A new second: this window held one at least two seconds old (or none).
        window.second.store(NoSecond, std::memory_order_relaxed);
        for (auto& counter : window.units) {
            counter.store(0, std::memory_order_relaxed);
        }
        window.second.store(second, std::memory_order_release);
    }
    // An earlier time can move current back, but never latestSecond.
    if (latestSecond.load(std::memory_order_relaxed) < second) {
        latestSecond.store(second, std::memory_order_release);
    }
    current = &window;
    currentStart = static_cast<double>(second);
}

std::vector<DeviceFilterSink::AddressSeen> DeviceFilterSink::Seen() const {
    // The last whole second: the one before the latest second that has traffic.
    const std::int64_t latest = latestSecond.load(std::memory_order_acquire);
    const Window* last = nullptr;
    if (latest != NoSecond) {
        const Window& window = windows[WindowOf(latest - 1)];
        // With latest 8, window 1 must hold second 7. If nothing was counted in second 7, the
        // label differs, last stays null and every share is 0.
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
            // 1,500,000,000 units make a share of 0.5.
            share = static_cast<double>(last->units[address].load(std::memory_order_relaxed)) /
                    static_cast<double>(UnitsPerSecond);
        }
        seen.push_back({static_cast<std::uint8_t>(address), endpoints, share});
    }
    return seen;
}
