/*
 * Keeps a per-thread list of the sinks that joined the open batch and calls each back once when
 * the outermost batch closes.
 */
#include "usbdk/ElementBatch.h"

namespace usbdk {

constinit thread_local ElementBatch::State ElementBatch::state = {};

bool ElementBatch::Join(Member& member) {
    State& s = state;
    if (s.depth == 0) {
        return false;
    }
    // Searched before the capacity check, so a member that already joined still gets true when the
    // list is full.
    for (std::size_t i = 0; i < s.count; ++i) {
        if (s.members[i] == &member) {
            return true;
        }
    }
    if (s.count == MaxMembers) {
        return false;
    }
    s.members[s.count++] = &member;
    return true;
}

void ElementBatch::CloseMembers() noexcept {
    State& s = state;
    // The list is emptied first: the next batch starts without members.
    Member* members[MaxMembers];
    const std::size_t count = s.count;
    for (std::size_t i = 0; i < count; ++i) {
        members[i] = s.members[i];
    }
    s.count = 0;
    for (std::size_t i = 0; i < count; ++i) {
        members[i]->CloseBatch();
    }
}

} // namespace usbdk
