#include "hw/common/TickCounter.h"

void TickCounter::Reset() {
    value_ = 0;
    origin_ = 0;
    originSet_ = false;
}

double TickCounter::Seconds(std::uint64_t x) {
    if (!originSet_) {
        origin_ = x;
        originSet_ = true;
    }
    return static_cast<double>(static_cast<std::int64_t>(x - origin_)) /
           static_cast<double>(ticksPerSecond_);
}

double TickCounter::Duration(std::uint64_t start, std::uint64_t end) const {
    return static_cast<double>(static_cast<std::int64_t>(end - start)) /
           static_cast<double>(ticksPerSecond_);
}
