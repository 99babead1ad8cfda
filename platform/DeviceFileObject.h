#pragma once

// DeviceFileObject: the object behind a device-file handle: the backend's open file and
// the completion port its reads complete onto. Internal to platform/.

#include "platform/CompletionQueue.h"
#include "platform/DeviceDriver.h"
#include "platform/HandleTable.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class DeviceFileObject : public HandleObject, public ReadCompletion {
public:
    ~DeviceFileObject() override;

    // Called by the backend when a read finishes: fills the slot, queues it on the port.
    void Complete(Overlapped* overlapped, ErrorCode error, std::uint32_t bytes) override;

    void Associate(std::shared_ptr<CompletionQueue> port, std::uintptr_t key);
    // Cancels the pending reads and lets the backend file go; later calls fail with 6.
    void Close();

    // The backend file, or null once closed.
    std::shared_ptr<DriverFile> File() const;
    void SetFile(std::unique_ptr<DriverFile> file);

private:
    mutable std::mutex mutex_; // guards file_, port_ and key_
    std::shared_ptr<DriverFile> file_;
    std::shared_ptr<CompletionQueue> port_;
    std::uintptr_t key_ = 0;
};

} // namespace platform
