// Completion ports and device-file calls without a device behind them: time-outs, bad
// handles, completions handed from one thread to another.

#include "platform/CompletionPort.h"
#include "platform/DeviceFile.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(CompletionPortTest, EmptyPortTimesOutWith258) {
    platform::Handle port = platform::InvalidHandle;
    ASSERT_EQ(platform::CreateCompletionPort(port), 0u);
    platform::Completion c;
    // Starts as a non-null pointer, so the null check after the time-out shows that
    // DequeueCompletion cleared the field itself.
    c.overlapped = reinterpret_cast<platform::Overlapped*>(&c);
    EXPECT_EQ(platform::DequeueCompletion(port, 5, c), platform::WaitTimeout);
    EXPECT_EQ(c.overlapped, nullptr);
    EXPECT_EQ(platform::CloseHandle(port), 0u);
    // `port` still holds the old value after the close, so both calls below work on a closed
    // handle: dequeuing reports it, and so does a second close.
    EXPECT_EQ(platform::DequeueCompletion(port, 0, c), platform::ErrorInvalidHandle);
    EXPECT_EQ(platform::CloseHandle(port), platform::ErrorInvalidHandle);
}

TEST(CompletionPortTest, CompletionsPostedByAnotherThreadArriveInOrder) {
    platform::Handle port = platform::InvalidHandle;
    ASSERT_EQ(platform::CreateCompletionPort(port), 0u);
    // Sized before the producer starts and not resized after, so each &slots[i] stays valid and
    // identifies one post.
    std::vector<platform::Overlapped> slots(100);
    std::thread producer([&] {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // Post 50 carries an error. DequeueCompletion must hand it back as its result and
            // still fill in pointer, key and byte count.
            platform::PostCompletion(port, {7, &slots[i], static_cast<std::uint32_t>(i),
                                            i == 50 ? platform::ErrorOperationAborted : 0});
        }
    });
    // Runs alongside the producer, so a dequeue may come before its post and then has to wait for
    // it.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        platform::Completion c;
        const auto error = platform::DequeueCompletion(port, 2000, c);
        ASSERT_EQ(error, i == 50 ? platform::ErrorOperationAborted : 0u);
        EXPECT_EQ(c.overlapped, &slots[i]);
        EXPECT_EQ(c.key, 7u);
        EXPECT_EQ(c.bytes, i);
    }
    producer.join();
    platform::CloseHandle(port);
}

TEST(DeviceFileTest, CallsOnABadHandleFailWithInvalidHandle) {
    // Starts at 1, so the 0 expected below must have been written by the failing call.
    std::uint32_t returned = 1;
    platform::Overlapped slot;
    std::uint8_t buffer[4];
    EXPECT_EQ(platform::DeviceIoControl(0x1234, 0x223F80, nullptr, 0, buffer, 4, returned),
              platform::ErrorInvalidHandle);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(platform::PostRead(platform::InvalidHandle, buffer, 4, &slot),
              platform::ErrorInvalidHandle);
    // The handle is as bad as before, but a null slot is reported first, as a parameter error.
    EXPECT_EQ(platform::PostRead(platform::InvalidHandle, buffer, 4, nullptr),
              platform::ErrorInvalidParameter);
    EXPECT_EQ(platform::CancelPendingIo(platform::InvalidHandle), platform::ErrorInvalidHandle);
    platform::Handle port = platform::InvalidHandle;
    ASSERT_EQ(platform::CreateCompletionPort(port), 0u);
    EXPECT_EQ(platform::AssociateWithCompletionPort(port, 0x1234, 1), platform::ErrorInvalidHandle);
    // A live handle of the wrong kind: a completion port is refused like a number that names
    // nothing.
    EXPECT_EQ(platform::DeviceIoControl(port, 0x223F80, nullptr, 0, buffer, 4, returned),
              platform::ErrorInvalidHandle);
    platform::CloseHandle(port);
}

} // namespace
