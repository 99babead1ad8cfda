/*
 * Blocks the calling thread through the standard library, with zero handled as a yield.
 */
#include "platform/Sleep.h"

#include <chrono>
#include <thread>

namespace platform {

void Sleep(std::uint32_t milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace platform
