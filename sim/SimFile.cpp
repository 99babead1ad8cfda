/*
 * Forwards a driver file's requests and reads to the unit it was opened on, passing its own
 * address as the owner of each read so that cancelling aborts just this file's pending reads.
 */
#include "sim/SimFile.h"

namespace sim {

SimFile::SimFile(std::shared_ptr<SimUnit> unit, Endpoint endpoint,
                 platform::ReadCompletion& completion)
    : unit_(std::move(unit)), endpoint_(endpoint), completion_(completion) {}

SimFile::~SimFile() {
    // Completes the reads still queued, so that none is left in the unit with this file as its
    // owner.
    unit_->CancelReads(this);
}

platform::ErrorCode SimFile::IoControl(std::uint32_t code, const void* in, std::uint32_t inSize,
                                       void* out, std::uint32_t outSize, std::uint32_t& returned) {
    return unit_->IoControl(code, in, inSize, out, outSize, returned);
}

platform::ErrorCode SimFile::PostRead(void* buffer, std::uint32_t size,
                                      platform::Overlapped* overlapped) {
    return unit_->PostRead(this, endpoint_, completion_, buffer, size, overlapped);
}

void SimFile::CancelReads() {
    unit_->CancelReads(this);
}

} // namespace sim
