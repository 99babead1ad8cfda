#pragma once

// CaptureStream: what a unit's capture logic writes into its capture memory: the captured
// bus traffic in the family's stream format, plus the records by which the unit itself
// reports a condition. A unit owns one and calls it with its lock held.

#include <cstdint>
#include <vector>

namespace sim {

class CaptureStream {
public:
    virtual ~CaptureStream() = default;

    // A new capture: bus time restarts at 0.
    virtual void Restart() = 0;
    // Appends the stream of the bus from the time reached so far up to `seconds`.
    virtual void Produce(double seconds, std::vector<std::uint8_t>& out) = 0;
    // The bus time reached so far, in seconds.
    virtual double Now() const = 0;

    // A DATA0 packet carrying `payload`, captured at the time reached (the host's probe
    // seen on the bus the unit watches).
    virtual void AppendDataPacket(const std::uint8_t* payload, std::size_t length,
                                  std::vector<std::uint8_t>& out) = 0;
    // The unit's overflow report (data was lost before the host read it).
    virtual void AppendOverflow(std::vector<std::uint8_t>& out) = 0;
    // The unit's own report that it shares the host controller with the device under test
    // (family A); families B and C see the probe packet instead.
    virtual void AppendSameHostController(std::vector<std::uint8_t>& out) = 0;

    // The most bytes one Append call can add (kept free in memory for the overflow report).
    static constexpr std::size_t ReportReserve = 64;
};

} // namespace sim
