#pragma once

// IdleMeridianB6Stream: the family-C word stream of a bus with no traffic: time-wrap
// records of the 60 MHz clock, plus packets and reports the unit adds.

#include "sim/CaptureStream.h"

namespace sim {

class IdleMeridianB6Stream : public CaptureStream {
public:
    void Restart() override;
    void Produce(double seconds, std::vector<std::uint8_t>& out) override;
    double Now() const override { return now_; }
    void AppendDataPacket(const std::uint8_t* payload, std::size_t length,
                          std::vector<std::uint8_t>& out) override;
    void AppendOverflow(std::vector<std::uint8_t>& out) override;
    // Family C has no such record; the host recognises its probe instead.
    void AppendSameHostController(std::vector<std::uint8_t>&) override {}

private:
    void Record(std::uint32_t type, std::uint32_t flags, std::uint32_t tickLow,
                const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out);

    std::uint64_t tickBase_ = 0;     // the decoder's counter: a multiple of 65 536
    std::uint32_t previousTail_ = 0; // valid bytes in the last word of the previous record
    double now_ = 0.0;
};

} // namespace sim
