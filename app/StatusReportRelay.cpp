/*
 * Passes a report from whichever thread makes it to the presenter on the GUI thread and blocks
 * other threads until it is settled. The reporting thread and the posted call share a request,
 * whose flags tell each whether the other has finished. Both release methods change the shared
 * state under the lock and then wake the waiters.
 */
#include "app/StatusReportRelay.h"

#include <chrono>
#include <utility>

namespace {

// A waiting thread wakes up this often even when nobody signals it; it never blocks unbounded.
constexpr std::chrono::milliseconds waitSlice{100};

} // namespace

StatusReportRelay::StatusReportRelay(IMessagePresenter& presenter, Poster post,
                                     std::thread::id guiThread)
    : state(std::make_shared<State>()), post(std::move(post)), guiThread(guiThread) {
    state->presenter = &presenter;
}

StatusReportRelay::~StatusReportRelay() {
    ReleaseAll();
}

bool StatusReportRelay::Report(const StatusMessage& message) {
    std::uint64_t generation = 0;
    {
        // Once released, no report may hold up the exit, whichever thread makes it.
        std::lock_guard<std::mutex> guard(state->lock);
        if (state->released) {
            return false;
        }
        // Remembered before posting, so a ReleaseWaiting that comes between here and the wait
        // still ends it.
        generation = state->generation;
    }
    // Waiting here would block the very thread that has to run the posted call.
    if (std::this_thread::get_id() == guiThread) {
        state->presenter->Show(message.text, message.icon);
        return true;
    }

    auto request = std::make_shared<Request>();
    request->message = message;

    // The captured shared pointers keep state and request alive if the call runs after Report has
    // returned.
    post([state = state, request] {
        {
            std::lock_guard<std::mutex> guard(state->lock);
            if (state->released || request->done) {
                return;
            }
        }
        // Shown without the lock, so the release methods can get it while the box is open.
        state->presenter->Show(request->message.text, request->message.icon);
        {
            std::lock_guard<std::mutex> guard(state->lock);
            request->shown = true;
            request->done = true;
        }
        state->changed.notify_all();
    });

    std::unique_lock<std::mutex> guard(state->lock);
    while (!request->done && !state->released && state->generation == generation) {
        state->changed.wait_for(guard, waitSlice);
    }
    // After a release this tells a posted call that has not yet run to show nothing.
    request->done = true;
    return request->shown;
}

void StatusReportRelay::ReleaseAll() {
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->released = true;
    }
    state->changed.notify_all();
}

void StatusReportRelay::ReleaseWaiting() {
    {
        std::lock_guard<std::mutex> guard(state->lock);
        // A report made at generation 4 stops waiting once this reads 5; one made afterwards
        // starts from 5 and waits normally.
        ++state->generation;
    }
    state->changed.notify_all();
}
