#pragma once

// IdleMeridianB2Stream: the family-B stream of a bus with no traffic: records that carry
// only a time delta of the 60 MHz clock, plus packets and reports the unit adds.

#include "sim/CaptureStream.h"

namespace sim {

class IdleMeridianB2Stream : public CaptureStream {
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
