/*
 * Turns an errno value into a status code and a short reason, and puts the subject before it:
 * ENOENT for "a.txt" gives NotFound with "a.txt: no such file or folder".
 */
#include "platform/io/Status.h"

#include <cerrno>
#include <cstring>

Status ErrnoStatus(int error, std::string_view what) {
    StatusCode code = StatusCode::ReadFailed;
    const char* reason = nullptr;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        code = StatusCode::NotFound;
        reason = "no such file or folder";
        break;
    case EISDIR:
        code = StatusCode::IsFolder;
        reason = "it is a folder";
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        code = StatusCode::NoAccess;
        reason = "permission denied";
        break;
    case ENOSPC:
#ifdef EDQUOT
    // Not every system defines EDQUOT, and a spent quota is reported like a full disk.
    case EDQUOT:
#endif
        code = StatusCode::WriteFailed;
        reason = "no space left on the device";
        break;
    case ENOMEM:
        code = StatusCode::NoMemory;
        reason = "out of memory";
        break;
    case EFBIG:
        code = StatusCode::TooLarge;
        reason = "the file is too large";
        break;
    // Other values keep the ReadFailed set at the top and take the system's own wording.
    default:
        reason = std::strerror(error);
        break;
    }
    std::string message(what);
    // An empty subject leaves the reason alone, without a leading colon.
    if (!message.empty())
        message += ": ";
    message += reason;
    return Status(code, std::move(message));
}
