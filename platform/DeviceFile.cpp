/*
 * Connects handles to the files of the installed driver. Opening wraps the driver's file in a
 * DeviceFileObject, which also receives the read completions, and enters it in the handle table.
 * Later calls find the object by its handle and forward to the driver file.
 */
#include "platform/DeviceFile.h"

#include "platform/DeviceFileObject.h"
#include "platform/HandleTable.h"

namespace platform {

ErrorCode OpenDeviceFile(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                         std::uint32_t flags, Handle& handle) {
    // Set before anything can fail, so an error return does not leave the caller's old value in
    // place.
    handle = InvalidHandle;
    const auto driver = GetDeviceDriver();
    if (!driver) {
        return ErrorFileNotFound;
    }
    // Created before the open because the driver needs the completion receiver at that point. It
    // enters the table only once it has its file, so a failed open leaves no handle behind.
    auto object = std::make_shared<DeviceFileObject>();
    std::unique_ptr<DriverFile> file;
    const ErrorCode error = driver->Open(path, access, share, flags, *object, file);
    if (error != ErrorSuccess) {
        return error;
    }
    if (!file) {
        return ErrorGenFailure;
    }
    object->SetFile(std::move(file));
    handle = HandleTable::Instance().Insert(std::move(object));
    return ErrorSuccess;
}

ErrorCode DeviceIoControl(Handle file, std::uint32_t code, const void* in, std::uint32_t inSize,
                          void* out, std::uint32_t outSize, std::uint32_t& returned) {
    returned = 0;
    const auto object = HandleTable::Instance().FindAs<DeviceFileObject>(file);
    const auto driverFile = object ? object->File() : nullptr;
    if (!driverFile) {
        return ErrorInvalidHandle;
    }
    return driverFile->IoControl(code, in, inSize, out, outSize, returned);
}

ErrorCode PostRead(Handle file, void* buffer, std::uint32_t size, Overlapped* overlapped) {
    if (overlapped == nullptr || (buffer == nullptr && size != 0)) {
        return ErrorInvalidParameter;
    }
    const auto object = HandleTable::Instance().FindAs<DeviceFileObject>(file);
    const auto driverFile = object ? object->File() : nullptr;
    if (!driverFile) {
        return ErrorInvalidHandle;
    }
    // The slot is prepared before the driver sees it. A driver may complete the read from within
    // PostRead or on another thread, and writing these fields afterwards would overwrite the
    // result.
    overlapped->status = ErrorIoPending;
    overlapped->bytesTransferred = 0;
    const ErrorCode error = driverFile->PostRead(buffer, size, overlapped);
    // An accepted read is reported as ErrorIoPending even if it has already completed; its result
    // arrives through the completion.
    return error == ErrorSuccess ? ErrorIoPending : error;
}

ErrorCode CancelPendingIo(Handle file) {
    const auto object = HandleTable::Instance().FindAs<DeviceFileObject>(file);
    const auto driverFile = object ? object->File() : nullptr;
    if (!driverFile) {
        return ErrorInvalidHandle;
    }
    driverFile->CancelReads();
    return ErrorSuccess;
}

ErrorCode CloseHandle(Handle handle) {
    // Taken out of the table before closing, so the handle is already gone from it while Close
    // runs.
    const auto object = HandleTable::Instance().Remove(handle);
    if (!object) {
        return ErrorInvalidHandle;
    }
    // Other objects, such as completion queues, need no explicit close and end with their last
    // owner.
    if (const auto file = std::dynamic_pointer_cast<DeviceFileObject>(object)) {
        file->Close();
    }
    return ErrorSuccess;
}

} // namespace platform
