#pragma once

// A batch: the elements a recording thread delivers while an ElementBatch is open on it, for
// instance all those decoded from one transfer. A sink that takes a lock for every element
// (the frame decomposer, whose lock it shares with the GUI thread) may instead take its lock at
// the first element of the batch and keep it until the batch closes. So the producer must not
// wait for another thread while a batch is open: the acquisition engine opens one only around
// a transfer's decode, inside the section in which status reports are held back until the
// section ends. Batches nest: an inner one joins the outer one, and only the outermost closes.
//
//     {
//         usbdk::ElementBatch batch;  // the acquisition thread, around one transfer's decode
//         decoder.DecodeTransfer(bytes, count);
//     }                               // sinks that joined let go of their locks
//
// Per thread: each recording thread has batches of its own.

#include <cstddef>

namespace usbdk {

class ElementBatch {
public:
    // What a sink registers to be told that the batch closed.
    class Member {
    public:
        virtual void CloseBatch() = 0;

    protected:
        ~Member() = default;
    };

    ElementBatch() { ++state.depth; }
    ~ElementBatch() {
        if (--state.depth == 0) {
            CloseMembers();
        }
    }
    ElementBatch(const ElementBatch&) = delete;
    ElementBatch& operator=(const ElementBatch&) = delete;

    // From a sink's OnElement: true when a batch is open on the calling thread, and then the
    // member's CloseBatch runs once when it closes, however often the member joined. False
    // when no batch is open (or too many sinks joined): the sink handles the element alone.
    static bool Join(Member& member);

private:
    static constexpr std::size_t MaxMembers = 4;
    struct State {
        int depth;
        std::size_t count;
        Member* members[MaxMembers];
    };
    static constinit thread_local State state;

    static void CloseMembers() noexcept;
};

} // namespace usbdk
