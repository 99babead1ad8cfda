/*
 * Keeps the pointer SetTickSource returns and reinstalls it, so nested scopes must end in reverse
 * order.
 */
#include "platform/ScopedTickSource.h"

#include "platform/TickCount.h"

namespace platform {

ScopedTickSource::ScopedTickSource(TickSource& source) : previous_(SetTickSource(&source)) {}

ScopedTickSource::~ScopedTickSource() {
    SetTickSource(previous_);
}

} // namespace platform
