/*
 * Sets up and clears the state Feed carries between transfers.
 */
#include "hw/common/EscapeRecordSplitter.h"

EscapeRecordSplitter::EscapeRecordSplitter(std::size_t reserve) {
    record_.reserve(reserve);
}

void EscapeRecordSplitter::Reset() {
    escapePending_ = false;
    record_.clear();
}
