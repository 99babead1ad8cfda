/*
 * Passes finished reads from the backend to a completion port. Shared state is copied or moved out
 * under one mutex, and the port and the backend are called only after it is released.
 */
#include "platform/DeviceFileObject.h"

namespace platform {

DeviceFileObject::~DeviceFileObject() {
    Close();
}

void DeviceFileObject::Complete(Overlapped* overlapped, ErrorCode error, std::uint32_t bytes) {
    overlapped->status = error;
    overlapped->bytesTransferred = bytes;
    std::shared_ptr<CompletionQueue> port;
    std::uintptr_t key = 0;
    {
        std::lock_guard lock(mutex_);
        port = port_;
        key = key_;
    }
    if (port) {
        port->Push(Completion{key, overlapped, bytes, error});
    }
}

void DeviceFileObject::Associate(std::shared_ptr<CompletionQueue> port, std::uintptr_t key) {
    std::lock_guard lock(mutex_);
    port_ = std::move(port);
    key_ = key;
}

void DeviceFileObject::Close() {
    std::shared_ptr<DriverFile> file;
    {
        std::lock_guard lock(mutex_);
        // The move leaves file_ null, so a second Close does nothing. Cancelling after the unlock
        // keeps mutex_ free for Complete.
        file = std::move(file_);
    }
    if (file) {
        file->CancelReads();
    }
}

std::shared_ptr<DriverFile> DeviceFileObject::File() const {
    std::lock_guard lock(mutex_);
    return file_;
}

void DeviceFileObject::SetFile(std::unique_ptr<DriverFile> file) {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
}

} // namespace platform
