/*
 * Folds errno values into fewer system error codes, so the original errno cannot be recovered.
 */
#include "platform/ErrnoError.h"

#include <cerrno>

namespace platform {

ErrorCode ErrorFromErrno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ErrorAccessDenied;
    case ENOENT:
        return ErrorFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return ErrorPathNotFound;
    case ENOMEM:
        return ErrorNotEnoughMemory;
    case EFBIG:
        return ErrorFileTooLarge;
    // Zero lands here too, so call this only after a failure.
    default:
        return ErrorGenFailure;
    }
}

} // namespace platform
