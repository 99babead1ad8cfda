#pragma once

// UnitConfig: how a simulated unit is plugged (what `--unit FAMILY:key=value,...` says).

#include "sim/Family.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

// How the unit's capture stream is timed.
enum class Pacing {
    RealTime, // the bus runs on the wall clock; an idle bus completes reads after a while
    Fast,     // the bus runs as fast as reads are posted (tests and benchmarks)
};

// What the FPGA holds when the unit is plugged.
enum class FpgaPreload {
    None,
    Standard, // the family's image (family B: the standard image)
    Trigger,  // family B only: the trigger-capable image
};

struct UnitConfig {
    Family family = Family::KestrelA1;
    std::wstring serial{};       // empty: the unit reports no serial-number string
    std::string scenario{};      // traffic on the captured bus; empty: the family default
    std::uint64_t seed = 1;      // seed of the scenario's random choices
    bool firmwareRunning = true; // plugged with the family's firmware already running
    FpgaPreload fpga = FpgaPreload::Standard;
    std::optional<std::uint64_t> driverVersion{}; // default: the family's expected version
    bool highSpeedLink = true; // the unit's own link to the host runs at high speed
    Pacing pacing = Pacing::RealTime;
    bool sameHostController = false; // the unit shares the host controller with the DUT
    std::optional<std::uint64_t> captureCapacity{}; // default: the family's capacity
    std::uint16_t ownershipToken = 0;               // family C: another program's claim
    bool dataInEndpoint = true; // false: the driver publishes no "DATAIN" endpoint
};

} // namespace sim
