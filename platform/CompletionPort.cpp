/*
 * Puts completion queues behind handles. The functions that take a handle look it up as the type
 * they need, answer ErrorInvalidHandle if that fails, and otherwise forward to the object found.
 */
#include "platform/CompletionPort.h"

#include "platform/CompletionQueue.h"
#include "platform/DeviceFileObject.h"
#include "platform/HandleTable.h"

namespace platform {

ErrorCode CreateCompletionPort(Handle& port) {
    port = HandleTable::Instance().Insert(std::make_shared<CompletionQueue>());
    return ErrorSuccess;
}

ErrorCode AssociateWithCompletionPort(Handle port, Handle file, std::uintptr_t key) {
    auto queue = HandleTable::Instance().FindAs<CompletionQueue>(port);
    auto object = HandleTable::Instance().FindAs<DeviceFileObject>(file);
    if (!queue || !object) {
        return ErrorInvalidHandle;
    }
    object->Associate(std::move(queue), key);
    return ErrorSuccess;
}

ErrorCode DequeueCompletion(Handle port, std::uint32_t timeoutMs, Completion& completion) {
    auto queue = HandleTable::Instance().FindAs<CompletionQueue>(port);
    if (!queue) {
        completion = Completion{};
        return ErrorInvalidHandle;
    }
    if (!queue->Pop(timeoutMs, completion)) {
        // A null overlapped tells the caller that no completion was taken.
        completion = Completion{};
        return WaitTimeout;
    }
    // This is the read's own error, so a nonzero result with overlapped set still means that one
    // completion has left the queue.
    return completion.error;
}

ErrorCode PostCompletion(Handle port, const Completion& completion) {
    auto queue = HandleTable::Instance().FindAs<CompletionQueue>(port);
    if (!queue) {
        return ErrorInvalidHandle;
    }
    queue->Push(completion);
    return ErrorSuccess;
}

} // namespace platform
