#include "hw/common/EscapeRecordSplitter.h"

EscapeRecordSplitter::EscapeRecordSplitter(std::uint8_t escape, std::size_t reserve)
    : escape_(escape) {
    record_.reserve(reserve);
}

void EscapeRecordSplitter::Reset() {
    escapePending_ = false;
    record_.clear();
}
