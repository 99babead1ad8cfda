#pragma once

// What the replay tests need around a ReplayAnalyzer besides the recording tests' sink
// (tests/demo/CollectingSink.h): a status callback that records its reports, and a poll with
// a deadline.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/demo/CollectingSink.h"

#include "platform/Sleep.h"
#include "platform/TickCount.h"
#include "usbdk/AnalyzerStatus.h"

namespace capture::test {

using KeepingSink = demotest::CollectingSink;

// The reports of one recording; pass the object as the callback's context.
class StatusLog {
public:
    struct Entry {
        usbdk::AnalyzerStatus code;
        std::wstring detail;
        bool hasDetail;
    };

    static void Callback(usbdk::AnalyzerStatus code, void* context, const wchar_t* detail) {
        auto* log = static_cast<StatusLog*>(context);
        std::lock_guard lock(log->mutex_);
        log->entries_.push_back({code, detail != nullptr ? detail : L"", detail != nullptr});
    }

    std::vector<Entry> Entries() {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Polls until condition holds, for at most ten seconds of the monotonic clock.
inline bool WaitFor(const std::function<bool()>& condition) {
    const std::uint32_t start = platform::MonotonicTickCount();
    while (!condition()) {
        if (platform::MonotonicTickCount() - start > 10000) {
            return false;
        }
        platform::Sleep(1);
    }
    return true;
}

} // namespace capture::test
