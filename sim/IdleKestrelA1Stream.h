#pragma once

// IdleKestrelA1Stream: the family-A stream of a bus with no traffic: only the time-counter
// wrap records of the 48 MHz clock, plus the unit's own reports.

#include "sim/CaptureStream.h"

namespace sim {

class IdleKestrelA1Stream : public CaptureStream {
public:
    void Restart() override;
    void Produce(double seconds, std::vector<std::uint8_t>& out) override;
    double Now() const override { return now_; }
    void AppendDataPacket(const std::uint8_t* payload, std::size_t length,
                          std::vector<std::uint8_t>& out) override;
    void AppendOverflow(std::vector<std::uint8_t>& out) override;
    void AppendSameHostController(std::vector<std::uint8_t>& out) override;

private:
    std::uint64_t ticks_ = 0; // ticks the stream has accounted for
    double now_ = 0.0;
};

} // namespace sim
