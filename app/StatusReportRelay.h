#pragma once

#include "app/IMessagePresenter.h"
#include "app/StatusMessage.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Hands status reports to the GUI thread, which alone may show message boxes.
//
// A report made on the GUI thread is shown at once. A report made on any other thread (an
// analyzer's recording thread) is posted to the GUI thread and the reporting thread waits until
// the user has dismissed the box, so the analyzer delivers nothing meanwhile. ReleaseAll (called
// when the application exits, before the recording is stopped) ends every such wait and makes
// every later report return at once, unshown, so stopping a recording never waits on a box.
class StatusReportRelay {
public:
    // Runs a call on the GUI thread, later, from its event loop.
    using Poster = std::function<void(std::function<void()>)>;

    StatusReportRelay(IMessagePresenter& presenter, Poster post,
                      std::thread::id guiThread = std::this_thread::get_id());
    ~StatusReportRelay();

    StatusReportRelay(const StatusReportRelay&) = delete;
    StatusReportRelay& operator=(const StatusReportRelay&) = delete;

    // Shows the message and returns once it was dismissed (true) or released unseen (false).
    bool Report(const StatusMessage& message);

    void ReleaseAll();
    // Ends the wait of every report made so far (they return false; a box already shown stays
    // until the user closes it) but shows later reports as usual. Called before the program
    // stops one recording to start another, so that the stop never waits on a box.
    void ReleaseWaiting();

private:
    // The hand-over between a reporting thread and the GUI thread; it outlives the relay when a
    // posted call runs late.
    struct State {
        IMessagePresenter* presenter;
        std::mutex lock;
        std::condition_variable changed; // a report was dismissed or everything was released
        bool released = false;           // guarded by lock
        std::uint64_t generation = 0;    // guarded by lock; ReleaseWaiting counts it up
    };
    struct Request {
        StatusMessage message;
        bool shown = false; // guarded by State::lock
        bool done = false;  // guarded by State::lock
    };

    std::shared_ptr<State> state;
    Poster post;
    std::thread::id guiThread;
};
