#include "app/StatusReportRelay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Stands in for the GUI thread's event loop: runs posted calls in order once started.
class FakeGuiThread {
public:
    void Post(std::function<void()> call) {
        {
            std::lock_guard<std::mutex> guard(lock);
            calls.push_back(std::move(call));
        }
        changed.notify_all();
    }
    void Start() {
        thread = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return started; });
    }
    // The loop's thread; no thread at all before Start.
    std::thread::id Id() const { return id; }
    // Waits until every posted call has run, then ends the loop.
    void Finish() {
        {
            std::lock_guard<std::mutex> guard(lock);
            finishing = true;
        }
        changed.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }
    ~FakeGuiThread() { Finish(); }

private:
    void Run() {
        std::unique_lock<std::mutex> guard(lock);
        id = std::this_thread::get_id();
        started = true;
        changed.notify_all();
        for (;;) {
            changed.wait(guard, [this] { return !calls.empty() || finishing; });
            if (calls.empty()) {
                return;
            }
            auto call = std::move(calls.front());
            calls.pop_front();
            guard.unlock();
            call();
            guard.lock();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> calls;
    bool started = false;
    bool finishing = false;
    std::thread::id id{};
    std::thread thread;
};

// A message box the test closes: Show blocks until Dismiss, and the order of events is logged.
class HeldPresenter : public IMessagePresenter {
public:
    void Show(const std::wstring& text, MessageIcon icon) override {
        std::unique_lock<std::mutex> guard(lock);
        shown.push_back({text, icon});
        log.push_back("shown");
        changed.notify_all();
        changed.wait(guard, [this] { return dismissed; });
        dismissed = false;
        log.push_back("dismissed");
    }
    void WaitUntilShown(std::size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return shown.size() >= count; });
    }
    void Dismiss() {
        std::lock_guard<std::mutex> guard(lock);
        dismissed = true;
        changed.notify_all();
    }
    void Log(const char* event) {
        std::lock_guard<std::mutex> guard(lock);
        log.push_back(event);
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(lock);
        return log;
    }
    std::size_t ShownCount() {
        std::lock_guard<std::mutex> guard(lock);
        return shown.size();
    }
    StatusMessage First() {
        std::lock_guard<std::mutex> guard(lock);
        return shown.at(0);
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<StatusMessage> shown;
    std::vector<std::string> log;
    bool dismissed = false;
};

// The relay and its fake GUI thread. Before the loop starts no thread is the GUI thread.
struct RelayBench {
    HeldPresenter presenter;
    FakeGuiThread gui;
    std::unique_ptr<StatusReportRelay> relay;

    explicit RelayBench(bool startLoop) {
        if (startLoop) {
            gui.Start();
        }
        relay = std::make_unique<StatusReportRelay>(
            presenter, [this](std::function<void()> call) { gui.Post(std::move(call)); }, gui.Id());
    }
};

TEST(StatusReportRelayThreaded, ReportFromAnotherThreadWaitsForDismissal) {
    RelayBench bench(true);
    const StatusMessage message{L"A fatal error occured with the analyzer (gone)",
                                MessageIcon::Error};
    std::atomic<bool> result{false};
    std::thread recorder([&] {
        result = bench.relay->Report(message);
        bench.presenter.Log("returned");
    });

    bench.presenter.WaitUntilShown(1);
    std::this_thread::sleep_for(50ms); // give an early return the chance to show up
    bench.presenter.Log("dismissing");
    bench.presenter.Dismiss();
    recorder.join();

    EXPECT_TRUE(result);
    EXPECT_EQ(bench.presenter.Events(),
              (std::vector<std::string>{"shown", "dismissing", "dismissed", "returned"}));
    EXPECT_EQ(bench.presenter.First().text, message.text);
    EXPECT_EQ(bench.presenter.First().icon, MessageIcon::Error);
}

TEST(StatusReportRelayThreaded, ReportsFromTwoThreadsAreShownOneAfterTheOther) {
    RelayBench bench(true);
    std::thread first([&] { bench.relay->Report({L"one", MessageIcon::Error}); });
    bench.presenter.WaitUntilShown(1);
    std::thread second([&] { bench.relay->Report({L"two", MessageIcon::Warning}); });
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(bench.presenter.ShownCount(), 1u); // the GUI thread is still in the first box
    bench.presenter.Dismiss();
    bench.presenter.WaitUntilShown(2);
    bench.presenter.Dismiss();
    first.join();
    second.join();
    EXPECT_EQ(bench.presenter.ShownCount(), 2u);
}

TEST(StatusReportRelayThreaded, ExitReleasesAReportThatWasNeverShown) {
    // The GUI loop does not run (the application is leaving its event loop).
    RelayBench bench(false);
    std::atomic<bool> returned{false};
    bool result = true;
    std::thread recorder([&] {
        result = bench.relay->Report({L"An overflow occured.", MessageIcon::Error});
        returned = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned);

    bench.relay->ReleaseAll();
    recorder.join(); // would hang if the release did not reach the waiting thread
    EXPECT_FALSE(result);

    // A loop that runs late does not show the released report.
    bench.gui.Start();
    bench.gui.Finish();
    EXPECT_EQ(bench.presenter.ShownCount(), 0u);
}

TEST(StatusReportRelayThreaded, ExitReleasesAReportWhoseBoxIsStillOpen) {
    RelayBench bench(true);
    bool result = true;
    std::thread recorder([&] { result = bench.relay->Report({L"x", MessageIcon::Warning}); });
    bench.presenter.WaitUntilShown(1);
    bench.relay->ReleaseAll();
    recorder.join();
    EXPECT_FALSE(result);
    bench.presenter.Dismiss();
}

// Before one recording is stopped for another: the waiting recording thread is let go, its box
// stays open for the user, and the next recording's reports are shown again.
TEST(StatusReportRelayThreaded, ReleasingTheWaitingLetsLaterReportsBeShown) {
    RelayBench bench(true);
    bool first = true;
    std::thread recorder([&] { first = bench.relay->Report({L"damaged", MessageIcon::Error}); });
    bench.presenter.WaitUntilShown(1);
    bench.relay->ReleaseWaiting();
    recorder.join(); // would hang if the waiting thread were not let go
    EXPECT_FALSE(first);
    bench.presenter.Dismiss();

    bool second = false;
    std::thread next([&] { second = bench.relay->Report({L"again", MessageIcon::Error}); });
    bench.presenter.WaitUntilShown(2);
    bench.presenter.Dismiss();
    next.join();
    EXPECT_TRUE(second);
}

TEST(StatusReportRelayThreaded, ReportsAfterExitReturnAtOnceUnshown) {
    RelayBench bench(true);
    bench.relay->ReleaseAll();
    bool result = true;
    std::thread recorder([&] { result = bench.relay->Report({L"late", MessageIcon::Error}); });
    recorder.join();
    EXPECT_FALSE(result);
    bench.gui.Finish();
    EXPECT_EQ(bench.presenter.ShownCount(), 0u);
}

TEST(StatusReportRelayThreaded, ReportOnTheGuiThreadIsShownDirectly) {
    HeldPresenter presenter;
    bool posted = false;
    StatusReportRelay relay(presenter, [&](std::function<void()>) { posted = true; });
    std::thread closer([&] {
        presenter.WaitUntilShown(1);
        presenter.Dismiss();
    });
    EXPECT_TRUE(relay.Report({L"Warning text", MessageIcon::Warning}));
    closer.join();
    EXPECT_FALSE(posted);
    EXPECT_EQ(presenter.First().text, L"Warning text");

    // While the application exits (stopping the recording), the GUI thread shows nothing more.
    relay.ReleaseAll();
    EXPECT_FALSE(relay.Report({L"During exit", MessageIcon::Error}));
    EXPECT_EQ(presenter.ShownCount(), 1u);
}

} // namespace
